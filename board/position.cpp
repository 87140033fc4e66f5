/*
 * Prepares tables by piece code and square, and rebuilds the derived fields of a Position from its
 * board, side to move, castling rights and en passant square. initializePosition has to run before
 * recalculatePosition, which adds up its material increments and phase weights. The piece-square
 * scores, hash keys and square masks read there must be filled by then too.
 */
#include "board/position.h"

#include <algorithm>

#include "board/bitboard.h"

std::uint8_t castlingMask[64];
int castlingRookFrom[64];
int pieceValue[16];
int materialCountIncrement[16];
int phaseWeightOf[16];
int phaseTable[PHASE_TABLE_SIZE];
int materialIndexTable[65536];
// Filled by the evaluation's start-up from the piece-value options.
PackedScore pieceSquareTable[16][64];

namespace {

// The bit of a piece code's count in the material signature; 32 for none.
int materialCountShift[16];

}  // namespace

int initializePosition()
{
    // A cleared bit is a right tied to that square: H1 lacks bit 1, A1 bit 2 and E1 both, hence 15
    // - 3 = 12. The black squares do the same with 4 and 8.
    for (auto& m : castlingMask) m = 15;
    castlingMask[A1] = 13;
    castlingMask[E1] = 12;
    castlingMask[H1] = 14;
    castlingMask[A8] = 7;
    castlingMask[E8] = 3;
    castlingMask[H8] = 11;

    for (auto& r : castlingRookFrom) r = 0;
    castlingRookFrom[C1] = A1;
    castlingRookFrom[G1] = H1;
    castlingRookFrom[C8] = A8;
    castlingRookFrom[G8] = H8;

    for (auto& v : pieceValue) v = 0;
    // The larger of the opening and endgame options counts for both colours, so the options must
    // be set before this runs.
    const int values[4][2] = {{ROOK, std::max(valueRookOpening, valueRookEndgame)},
                              {KNIGHT, std::max(valueKnightOpening, valueKnightEndgame)},
                              {BISHOP, std::max(valueBishopOpening, valueBishopEndgame)},
                              {QUEEN, std::max(valueQueenOpening, valueQueenEndgame)}};
    for (const auto& v : values) pieceValue[v[0]] = pieceValue[v[0] + 1] = v[1];
    pieceValue[WHITE_KING] = pieceValue[BLACK_KING] = 30000;
    pieceValue[WHITE_PAWN] = pieceValue[BLACK_PAWN] = 112;

    // 32 marks kings and pawns, which have no count; it is tested before shifting, as a 32-bit
    // shift by 32 is undefined.
    for (auto& s : materialCountShift) s = 32;
    // Each count takes four bits, with black 16 bits above white: a white rook adds 16, a black
    // one 1 << 20.
    const int shifts[4][2] = {{QUEEN, 0}, {ROOK, 4}, {KNIGHT, 8}, {BISHOP, 12}};
    for (const auto& s : shifts) {
        materialCountShift[s[0]] = s[1];
        materialCountShift[s[0] + 1] = s[1] + 16;
    }

    for (int p = 0; p < 16; ++p)
        materialCountIncrement[p] = (p >= 4 && materialCountShift[p] < 32) ? int(1u << materialCountShift[p]) : 0;

    for (int p = 0; p < 16; ++p) {
        const int type = p & 0xE;
        phaseWeightOf[p] = p < 4                                ? 0
                           : type == ROOK                       ? 2
                           : (type == KNIGHT || type == BISHOP) ? 1
                           : type == QUEEN                      ? 4
                                                                : 0;
    }

    for (int w = 0; w < PHASE_TABLE_SIZE; ++w) phaseTable[w] = computeGamePhase(w);

    buildMaterialIndexTable();
    return 0;
}

void buildMaterialIndexTable()
{
    for (auto& e : materialIndexTable) e = 0;
    // The index is one colour's half of the signature. One queen and two each of rooks, knights
    // and bishops give 1 + 32 + 512 + 8192 = 8737, with the entry 1 + 4 + 64 + 256 = 325.
    for (int q = 0; q <= 9; ++q)
        for (int r = 0; r <= 10; ++r)
            for (int n = 0; n <= 10; ++n)
                for (int c4 = 0; c4 <= 8; ++c4)
                    materialIndexTable[q + 16 * r + 256 * n + 4096 * c4] = std::min(q, 1) + 2 * std::min(r, 3) +
                                                                           32 * std::min(n, 3) + 128 * std::min(c4, 3);
}

void recalculatePosition(Position* pos)
{
    // The loop over the board only adds to these fields, so they have to start from zero.
    pos->allPieces = 0;
    pos->colorPieces[WHITE] = pos->colorPieces[BLACK] = 0;
    for (auto& b : pos->pieceBitboards) b = 0;
    pos->pstScore = 0;
    pos->materialCounts = 0;
    pos->phaseWeight = 0;

    const int* board = pos->board;
    if (board[E1] != WHITE_KING || board[H1] != WHITE_ROOK) pos->castlingRights &= ~WHITE_SHORT;
    if (board[E1] != WHITE_KING || board[A1] != WHITE_ROOK) pos->castlingRights &= ~WHITE_LONG;
    if (board[E8] != BLACK_KING || board[H8] != BLACK_ROOK) pos->castlingRights &= ~BLACK_SHORT;
    if (board[E8] != BLACK_KING || board[A8] != BLACK_ROOK) pos->castlingRights &= ~BLACK_LONG;
    pos->castlingRights &= 15;

    const int ep = pos->enPassantSquare;
    bool keepEp = false;
    // Kept only where a double step can just have been made: the pawn that
    // made it in front of the square, the square and the one it came from
    // empty. Anything else is dropped, so that a sloppy FEN still loads.
    if (ep >= 0 && ep < 64 && board[ep] == NO_PIECE) {
        // Testing the rank first keeps ep - 8 and ep + 8 on the board.
        if (pos->activeColor == WHITE)
            keepEp = rankOf(ep) == 5 && board[ep - 8] == BLACK_PAWN && board[ep + 8] == NO_PIECE;
        else keepEp = rankOf(ep) == 2 && board[ep + 8] == WHITE_PAWN && board[ep - 8] == NO_PIECE;
    }
    if (!keepEp) pos->enPassantSquare = NO_SQUARE;

    UINT64 hash = 0, pawnHash = 0;
    for (Square s = 0; s < 64; ++s) {
        const Piece p = board[s];
        if (p == NO_PIECE) continue;
        const Color c = pieceColor(p);
        pos->allPieces |= squareBit[s];
        pos->colorPieces[c] |= squareBit[s];
        pos->pieceBitboards[p] |= squareBit[s];
        if ((p & 0xE) == KING) pos->kingSquare[c] = s;
        addPstScore(pieceSquareTable[p][s], pos, c);
        pos->materialCounts += std::uint32_t(materialCountIncrement[p]);
        pos->phaseWeight += phaseWeightOf[p];
        hash ^= zobristKeys[p][s];
        if ((p & 0xE) == PAWN) pawnHash ^= zobristKeys[p][s];
    }
    for (Color c = WHITE; c <= BLACK; ++c) {
        pos->pieceCount[c] = countSquares(pos->colorPieces[c]);
        pos->pawnCount[c] = countSquares(pos->pieceBitboards[WHITE_PAWN + c]);
    }

    // Rights use indexes 0 to 15 and the en passant square 16 to 23 or 40 to 47, so they share row
    // 0 without a clash. This relies on both having been cleaned up above.
    hash ^= zobristKeys[0][pos->castlingRights];
    if (pos->enPassantSquare != NO_SQUARE) hash ^= zobristKeys[0][pos->enPassantSquare];
    // Complementing the hash marks black to move; the pawn hash carries no side.
    if (pos->activeColor == BLACK) hash = ~hash;
    pos->hashValue = hash;
    pos->pawnHashValue = pawnHash;

    const std::uint32_t mc = pos->materialCounts;
    const int queens = int((mc & 0xF) + ((mc >> 16) & 0xF));
    const int rooks = int(((mc >> 4) & 0xF) + ((mc >> 20) & 0xF));
    // The 2 takes off the kings. A queen then weighs 1 + 3 and a rook 1 + 1, as in phaseWeightOf:
    // the starting position gives 14 + 6 + 4 = 24.
    const int w = (countNonPawnPieces(pos, WHITE) + countNonPawnPieces(pos, BLACK) - 2) + 3 * queens + rooks;
    pos->gamePhase = computeGamePhase(w);
}
