#ifndef CORVINA_BOARD_LEGALITY_H
#define CORVINA_BOARD_LEGALITY_H

// Legality tests and the list of all legal moves.
#include "corvina.h"

// The move's piece belongs to the side to move, its promotion field fits and
// the piece can reach the target (castling included); king safety untested.
bool isPseudoLegal(const Position& position, Move move);
// Pseudo-legal, and the mover's king is safe after it (castling: also the
// squares the king starts on and passes over). The position is not changed.
bool isLegalMove(const Position& position, Move move);
// The side that just moved did not leave its king attacked.
bool isLegalPosition(const Position& position);
// The side to move is not in check.
bool isNotInCheck(const Position& position);
// Every legal move of the thread's position, sorted by score, into out (a plain
// list). Clears killer slots 0 and 1 of the current ply.
void generateLegalMoves(SearchThread& thread, MovePicker& out);

#endif
