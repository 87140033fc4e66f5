#ifndef CORVINA_BOARD_MOVE_GENERATION_H
#define CORVINA_BOARD_MOVE_GENERATION_H

// The staged move generators that fill a MovePicker, and the square-set
// queries that the search uses next to them.
#include <algorithm>

#include "board/bitboard.h"
#include "board/position.h"
#include "corvina.h"

// First HistoryTable counter of each piece code's block.
extern int historyPieceBase[16];

// Module start-up (stage programs, ordering tables and history blocks); called
// once by initializeProgram after initializePosition. Returns 0.
int initializeMovegeneration();

// HistoryTable index of a move: the block of the moving piece, the non-pawn
// piece counts of both sides (each capped at 7) and the target square.
inline int historyIndex(Move move, const Position* position)
{
    const int white = std::clamp(countNonPawnPieces(position, WHITE) - 1, 0, 7);
    const int black = std::clamp(countNonPawnPieces(position, BLACK) - 1, 0, 7);
    return historyPieceBase[position->board[getFrom(move)]] + white * 64 + black * 512 + getTo(move);
}

// Generators; each works on the picker's position.
void generateCaptures(MovePicker* picker);
void generateCapturesOnly(MovePicker* picker);
void generateQuiets(MovePicker* picker);
void generateChecks(MovePicker* picker, bool includeCaptures);
void generateEvasions(MovePicker* picker);

void addCaptures(MovePicker* picker, const Position* position, Square from, Bitboard targets);
void addPromotions(MovePicker* picker, Square from, Bitboard targets);
// Inserts a scored move behind every entry of equal or higher score.
void insertMoveSorted(MovePicker* picker, Move move);
int getPromotionScore(const Position* position, Square to, int promotion);
int getHistoryScore(const Position* position, const MovePicker* picker, Move move);

// Push targets of a pawn of the colour on square (single and double step).
inline Bitboard getPawnPushes(Color color, Square square, Bitboard occupancy)
{
    if (color == WHITE) {
        if (square >= 56) return 0;
        const Bitboard one = squareBit[square + 8] & ~occupancy;
        if (one == 0) return 0;
        return rankOf(square) == 1 ? one | (squareBit[square + 16] & ~occupancy) : one;
    }
    if (square < 8) return 0;
    const Bitboard one = squareBit[square - 8] & ~occupancy;
    if (one == 0) return 0;
    return rankOf(square) == 6 ? one | (squareBit[square - 16] & ~occupancy) : one;
}

// King targets of the castlings whose right is held and whose path is empty.
inline Bitboard getCastlingTargets(Color color, int castlingRights, Bitboard occupancy)
{
    const unsigned backRank = color == WHITE ? unsigned(occupancy & 0xFF) : unsigned(occupancy >> 56);
    return castlingTargets[color][castlingRights & 15][backRank];
}

// Pieces of the colour that can move to the (empty) square.
Bitboard reachersOf(const Position* position, Square square, Color color);
// Pieces of the other colour pinned to their king by sliders of the colour.
Bitboard getPinnedPieces(const Position* position, Color color);
// No opposing pawn ahead of target on its file or the files beside it, for the
// pawn standing on square (false when there is none).
bool isPassedPawn(Square square, Square target, const Position* position);
// The same for a pawn of the colour imagined on square.
bool isPassedPawnSquare(const Position* position, Square square, Color color);

#endif
