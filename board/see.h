#ifndef CORVINA_BOARD_SEE_H
#define CORVINA_BOARD_SEE_H

// Static exchange evaluation: the material a side wins by playing a move onto
// a square and letting both sides recapture there with their cheapest pieces.
#include "corvina.h"

// Balance of the exchange from the mover's point of view (never below -30000).
// Writes board[to], allPieces and enPassantSquare of the position during the
// call and restores them before it returns.
int evaluateExchange(Position* position, Move move);

// evaluateExchange(position, move) >= 0, the only use the search makes of it.
bool isExchangeNotLosing(Position* position, Move move);

// One level of the exchange on the state left by the caller; never below floor.
int staticExchange(Position* position, Move move, Bitboard attackers[2], int floor);

#endif
