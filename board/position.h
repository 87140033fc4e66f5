#ifndef CORVINA_BOARD_POSITION_H
#define CORVINA_BOARD_POSITION_H

// The position record's start-up tables, full recalculation and queries.
#include "corvina.h"

// Module start-up; called once by initializeProgram after initializeBitboard.
int initializePosition();
void buildMaterialIndexTable();

// Repairs castling rights and the en-passant square from the board, then
// derives every redundant field of the record.
void recalculatePosition(Position* pos);

inline int countNonPawnPieces(const Position* pos, Color c) { return pos->pieceCount[c] - pos->pawnCount[c]; }
inline bool hasMenBesideKing(const Position* pos, Color c) { return pos->pieceCount[c] > 1; }
inline Bitboard getRooksAndQueens(const Position* pos, Color c)
{
    return pos->pieceBitboards[WHITE_ROOK + c] | pos->pieceBitboards[WHITE_QUEEN + c];
}
inline bool hasRookOrQueen(const Position* pos, Color c) { return getRooksAndQueens(pos, c) != 0; }
inline bool hasQueen(const Position* pos, Color c) { return pos->pieceBitboards[WHITE_QUEEN + c] != 0; }
inline bool hasPiece(const Position* pos, Piece code) { return pos->pieceBitboards[code] != 0; }
inline Bitboard getNonPawnMen(const Position* pos, Color c)
{
    return pos->colorPieces[c] & ~pos->pieceBitboards[WHITE_PAWN + c];
}
inline Bitboard getNonPawnPieces(const Position* pos, Color c)
{
    return pos->colorPieces[c] & ~(pos->pieceBitboards[WHITE_PAWN + c] | pos->pieceBitboards[WHITE_KING + c]);
}
inline void addPstScore(PackedScore value, Position* pos, Color c)
{
    pos->pstScore = PackedScore(std::uint32_t(pos->pstScore) +
                                (c == WHITE ? std::uint32_t(value) : -std::uint32_t(value)));
}

// Game phase of a phase weight (0 = full material, 256 = none).
constexpr int computeGamePhase(int weight) { return ((24 - weight > 0 ? 24 - weight : 0) * 256 + 12) / 24; }

#endif
