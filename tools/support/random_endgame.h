#ifndef CORVINA_TOOLS_SUPPORT_RANDOM_ENDGAME_H
#define CORVINA_TOOLS_SUPPORT_RANDOM_ENDGAME_H

// Random endgame positions for the tablebase tests and benchmarks: the two
// kings apart and a few men on random squares, kept when legal.
#include <random>

#include "board/legality.h"
#include "board/position.h"
#include "corvina.h"

// Draws the kings' and the men's squares (one draw each, in that order) onto
// an empty board, no en-passant right. False when two share a square, the
// kings touch or a pawn stands on the first or last rank.
template <class Men> bool placeRandomMen(std::mt19937& random, const Men& men, Position* pos)
{
    *pos = Position{};
    for (int& piece : pos->board) piece = NO_PIECE;
    const Square whiteKing = Square(random() % 64), blackKing = Square(random() % 64);
    if (squareDistance[whiteKing][blackKing] <= 1) return false;
    pos->board[whiteKing] = WHITE_KING;
    pos->board[blackKing] = BLACK_KING;
    bool placed = true;
    for (Piece man : men) {
        const Square s = Square(random() % 64);
        placed &= pos->board[s] == NO_PIECE && !(pieceType(man) == PAWN && (s < 8 || s >= 56));
        if (placed) pos->board[s] = man;
    }
    pos->enPassantSquare = NO_SQUARE;
    pos->moveNumber = 1;
    return placed;
}

// The placed men with the side to move: whether that is a legal position.
inline bool legalWithSideToMove(Position* pos, Color toMove)
{
    pos->activeColor = toMove;
    recalculatePosition(pos);
    return isLegalPosition(*pos);
}

#endif
