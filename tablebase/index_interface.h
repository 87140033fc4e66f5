#ifndef CORVINA_TABLEBASE_INDEX_INTERFACE_H
#define CORVINA_TABLEBASE_INDEX_INTERFACE_H

#include <cstdint>

#include "corvina.h"

// The squares of one side's men as the probe hands them to an index function:
// slots 0-2 pawns, 3-5 knights, 6-8 bishops, 9-11 rooks, 12-14 queens, 15 king.
using PieceSquares = std::int32_t[16];

constexpr int PIECE_SLOT_PAWNS = 0;
constexpr int PIECE_SLOT_KNIGHTS = 3;
constexpr int PIECE_SLOT_BISHOPS = 6;
constexpr int PIECE_SLOT_ROOKS = 9;
constexpr int PIECE_SLOT_QUEENS = 12;
constexpr int PIECE_SLOT_KING = 15;

// Turns a position (the side lists as the table sees them, an en-passant
// square or TB_NO_EP, and the rank-mirroring flag) into an entry number.
using TablebaseIndexFunction = UINT64 (*)(const std::int32_t* white, const std::int32_t* black, int epSquare,
                                          int invert);

#endif
