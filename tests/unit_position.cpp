/*
 * Checks the board's derived data against values worked out by hand or summed up independently.
 * Positions come from FEN text and pass through recalculatePosition, which fills in the counts,
 * bitboards, scores and hash keys and drops castling and en passant rights that the board does not
 * support. Other tests look at the packed move and score words, the tables built at start-up and
 * the query functions.
 */
#include <gtest/gtest.h>

#include <set>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "tools/support/test_startup.h"

namespace {

// The suite's set-up runs once, before its first test. The tests and the board functions read
// global tables, so a new test that needs them belongs to this fixture.
struct PositionTables : ::testing::Test {
    static void SetUpTestSuite() { initializeBoardForTests(); }
};

Position fromFen(const char* fen)
{
    // A refused FEN marks the test as failed but does not stop it.
    Position pos{};
    EXPECT_EQ(parseFen(fen, &pos), 0) << fen;
    recalculatePosition(&pos);
    return pos;
}

// Reads a board without the soundness checks, for repair tests.
Position fromBoardText(const char* fen, int active, int rights, int ep)
{
    Position pos{};
    Position scratch{};
    parseFen(fen, &scratch);  // the placement is written even when the rest is refused
    // Just the placement is taken over. Side to move, castling rights and en passant square come
    // from the arguments, whatever the text says, so that combinations the parser may refuse still
    // reach recalculatePosition.
    for (int s = 0; s < 64; ++s) pos.board[s] = scratch.board[s];
    pos.activeColor = active;
    pos.castlingRights = std::uint8_t(rights);
    pos.enPassantSquare = ep;
    recalculatePosition(&pos);
    return pos;
}

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(PositionTables, InitialPositionSums)
{
    const Position pos = fromFen(START);
    EXPECT_EQ(pos.phaseWeight, 24);
    EXPECT_EQ(pos.gamePhase, 0);
    // One hexadecimal digit for each count: the top digit 2 is Black's two bishops. Pawns are not
    // included.
    EXPECT_EQ(pos.materialCounts, 0x22212221u);
    EXPECT_EQ(pos.pieceCount[WHITE], 16);
    EXPECT_EQ(pos.pieceCount[BLACK], 16);
    EXPECT_EQ(pos.pawnCount[WHITE], 8);
    EXPECT_EQ(pos.pawnCount[BLACK], 8);
    EXPECT_EQ(pos.kingSquare[WHITE], E1);
    EXPECT_EQ(pos.kingSquare[BLACK], E8);
    EXPECT_EQ(pos.allPieces, 0xFFFF00000000FFFFULL);
    EXPECT_EQ(pos.pieceBitboards[WHITE_ROOK], squareBit[A1] | squareBit[H1]);
    EXPECT_EQ(pos.castlingRights, 15);
    // Sums the table values anew, White's added and Black's subtracted, with opening and endgame
    // parts packed in one number.
    PackedScore pst = 0;
    for (Square s = 0; s < 64; ++s)
        if (pos.board[s])
            pst += pieceColor(pos.board[s]) == WHITE ? pieceSquareTable[pos.board[s]][s]
                                                     : -pieceSquareTable[pos.board[s]][s];
    EXPECT_EQ(pos.pstScore, pst);
    UINT64 pawnKey = 0;
    // Squares 8 to 15 are White's pawns, and 40 further on, 48 to 55, are Black's. No other term
    // enters the pawn key.
    for (Square s = 8; s < 16; ++s) pawnKey ^= zobristKeys[WHITE_PAWN][s] ^ zobristKeys[BLACK_PAWN][s + 40];
    EXPECT_EQ(pos.pawnHashValue, pawnKey);
}

TEST_F(PositionTables, GamePhase)
{
    struct Case {
        const char* fen;
        int phase;
    };
    // The phase runs from 256 with no pieces to 0 at full weight, as ((24 - weight) * 256 + 12) /
    // 24 in whole numbers. A lone knight weighs 1: (23 * 256 + 12) / 24 = 245. A queen weighs 4,
    // which leaves 20.
    const Case cases[] = {
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 256},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 245},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", (20 * 256 + 12) / 24},
        {"rnbqkbnr/8/8/8/8/8/8/RNBQKBNR w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        const Position pos = fromFen(c.fen);
        EXPECT_EQ(pos.gamePhase, c.phase) << c.fen;
        EXPECT_EQ(pos.gamePhase, phaseTable[pos.phaseWeight]) << c.fen;
    }
    EXPECT_EQ(phaseTable[0], 256);
    EXPECT_EQ(phaseTable[24], 0);
    // Promotions can take the weight above 24, so the table goes on past it and stays at 0.
    EXPECT_EQ(phaseTable[88], 0);
}

TEST_F(PositionTables, CastlingRepair)
{
    // The rights are bits: 1 and 2 for White's king and queen side, 4 and 8 for Black's. One is
    // kept only with king and rook on their home squares, so a king on f1 turns 15 into 12. The
    // repair removes rights but adds none, as the last case shows.
    struct Case {
        const char* placement;
        int rights;
        int expected;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R", 15, 15},         {"r3k2r/8/8/8/8/8/8/R3K3", 15, 2 | 4 | 8},  // h1 rook missing: Qkq
        {"r3k2r/8/8/8/8/8/8/R4K1R", 15, 4 | 8},                                                  // white king on f1: kq
        {"r3k3/8/8/8/8/8/8/R3K2R", 15, 1 | 2 | 8},                                               // h8 rook missing
        {"1r2k2r/8/8/8/8/8/8/R3K2R", 15, 1 | 2 | 4},                                             // a8 rook moved
        {"r3k2r/8/8/8/8/8/8/R3K2R", 0, 0},
    };
    for (const auto& c : cases) {
        const Position pos = fromBoardText((std::string(c.placement) + " w - - 0 1").c_str(), WHITE, c.rights, -1);
        EXPECT_EQ(pos.castlingRights, c.expected) << c.placement;
    }
}

TEST_F(PositionTables, EnPassantRepair)
{
    // An en passant square survives only if the side that has just moved has a pawn directly
    // beyond it, and both the square and the pawn's starting square are empty. For e6 with White
    // to move that means a black pawn on e5 and nothing on e6 or e7. No pawn able to capture is
    // required; -1 stands for no square.
    struct Case {
        const char* placement;
        int active;
        int ep;
        int expected;
    };
    const Case cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3", BLACK, E3, E3},
        {"4k3/8/8/8/4P3/8/8/4K3", WHITE, E3, -1},
        {"4k3/8/8/8/8/8/8/4K3", WHITE, E6, -1},
        {"4k3/8/8/4p3/8/8/8/4K3", WHITE, E6, E6},
        {"4k3/8/8/4p3/8/8/8/4K3", BLACK, E6, -1},
        {"4k3/8/8/3p4/8/8/8/4K3", WHITE, E6, -1},
        // The double step cannot just have happened: a man on the square or
        // on the square the pawn came from.
        {"4k3/8/4n3/4p3/8/8/8/4K3", WHITE, E6, -1},
        {"4k3/4n3/8/4p3/8/8/8/4K3", WHITE, E6, -1},
        {"4k3/4p3/8/4p3/8/8/8/4K3", WHITE, E6, -1},
        {"4k3/8/8/8/4P3/4N3/8/4K3", BLACK, E3, -1},
        {"4k3/8/8/8/4P3/8/4P3/4K3", BLACK, E3, -1},
        {"4k3/8/8/8/4P3/8/8/4KN2", BLACK, E3, E3},
        {"4k3/8/8/p7/8/8/8/4K3", WHITE, A6, A6},
        {"4k3/8/7N/7p/8/8/8/4K3", WHITE, H6, -1},
    };
    for (const auto& c : cases) {
        const Position pos = fromBoardText((std::string(c.placement) + " w - - 0 1").c_str(), c.active, 0, c.ep);
        EXPECT_EQ(pos.enPassantSquare, c.expected) << c.placement << " ep " << c.ep;
    }
}

TEST_F(PositionTables, HashKeyTerms)
{
    const Position white = fromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const Position black = fromFen("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    // Black to move inverts every bit of the key, so there is no separate side term.
    EXPECT_EQ(white.hashValue, ~black.hashValue);
    // Row 0 of the keys belongs to no piece and supplies the remaining terms. Its entry 0 is
    // present here, where there are no castling rights; an en passant square adds the entry with
    // its own number.
    EXPECT_EQ(white.hashValue, zobristKeys[WHITE_KING][E1] ^ zobristKeys[BLACK_KING][E8] ^ zobristKeys[0][0]);
    EXPECT_EQ(white.pawnHashValue, 0u);
    const Position ep = fromFen("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1");
    EXPECT_EQ(ep.hashValue, ~(zobristKeys[WHITE_KING][E1] ^ zobristKeys[BLACK_KING][E8] ^ zobristKeys[WHITE_PAWN][E4] ^
                              zobristKeys[0][0] ^ zobristKeys[0][E3]));
    // The set drops duplicates, so any two equal keys would show up as a smaller count.
    std::set<UINT64> distinct;
    for (const auto& row : zobristKeys)
        for (UINT64 key : row) distinct.insert(key);
    EXPECT_EQ(distinct.size(), 1024u);
}

TEST_F(PositionTables, MoveWords)
{
    // The score sits in the upper 16 bits and is signed: 0xFFFF reads as -1.
    EXPECT_EQ(getMoveScore(0xFFFF0000u | composeMove(E2, E4, 0)), -1);
    const Move m = composeScoredMove(E7, E8, QUEEN, -300);
    EXPECT_EQ(getFrom(m), E7);
    EXPECT_EQ(getTo(m), E8);
    EXPECT_EQ(getPromotion(m), QUEEN);
    EXPECT_EQ(getMoveScore(m), -300);
    Move n = m;
    setMoveScore(&n, 1234);
    // Moves are compared without their scores, so a rescored move is still the same move.
    EXPECT_TRUE(isSameMove(m, n));
    EXPECT_EQ(getMoveScore(n), 1234);
    EXPECT_EQ(toPackedMove(NO_MOVE), composeSimpleMove(A1, B4));
    // No generated move (a real piece move, a promotion or a castling) packs to NO_MOVE:
    // a1-b4 is neither a line nor a knight jump.
    EXPECT_EQ(pieceAttacks[QUEEN][A1] & squareBit[B4], 0u);
    EXPECT_EQ(pieceAttacks[KNIGHT][A1] & squareBit[B4], 0u);
    EXPECT_EQ(openingValue(packScore(-7, 9)), -7);
    EXPECT_EQ(endgameValue(packScore(-7, 9)), 9);
    // Adding packed scores adds each half by itself: 7 - 20 = -13 for the opening and -9 + 3 = -6
    // for the endgame. The negative opening half must not leak into the other.
    EXPECT_EQ(endgameValue(packScore(7, -9) + packScore(-20, 3)), -6);
}

TEST_F(PositionTables, StartUpTables)
{
    // A mask holds the rights that remain: 13 lacks bit 2, White's queen side, 3 lacks both of
    // Black's, and 15 keeps them all.
    EXPECT_EQ(castlingMask[A1], 13);
    EXPECT_EQ(castlingMask[E8], 3);
    EXPECT_EQ(castlingMask[D4], 15);
    EXPECT_EQ(castlingRookFrom[G8], H8);
    EXPECT_EQ(pieceValue[WHITE_QUEEN], 1120);
    EXPECT_EQ(pieceValue[BLACK_ROOK], 560);
    EXPECT_EQ(pieceValue[WHITE_KNIGHT], 352);
    EXPECT_EQ(pieceValue[BLACK_BISHOP], 352);
    EXPECT_EQ(pieceValue[BLACK_PAWN], 112);
    EXPECT_EQ(pieceValue[WHITE_KING], 30000);
    EXPECT_EQ(materialCountIncrement[BLACK_BISHOP], 1 << 28);
    EXPECT_EQ(materialCountIncrement[WHITE_PAWN], 0);
    // The index packs four counts, one per hexadecimal digit, and the table caps them: the first
    // at 1, the others at 3, with weights 1, 2, 32 and 128. So 1, 2, 2, 8 gives 1 + 2 * 2 + 2 * 32
    // + 3 * 128.
    EXPECT_EQ(materialIndexTable[1 + 16 * 2 + 256 * 2 + 4096 * 8], 1 + 4 + 64 + 384);
    EXPECT_EQ(materialIndexTable[9 + 16 * 10 + 256 * 10 + 4096 * 8], 1 + 6 + 96 + 384);
    // A first count of 15 is not capped like the 9 above but gives 0.
    EXPECT_EQ(materialIndexTable[15], 0);
}

TEST_F(PositionTables, Queries)
{
    const Position pos = fromFen("4k3/pp6/8/8/8/8/1P6/R2QK3 w - - 0 1");
    // The king is included: rook, queen and king make 3, and Black's bare king makes 1.
    EXPECT_EQ(countNonPawnPieces(&pos, WHITE), 3);
    EXPECT_EQ(countNonPawnPieces(&pos, BLACK), 1);
    // Pawns are enough here; Black has nothing else.
    EXPECT_TRUE(hasMenBesideKing(&pos, BLACK));
    EXPECT_TRUE(hasRookOrQueen(&pos, WHITE));
    EXPECT_FALSE(hasRookOrQueen(&pos, BLACK));
    EXPECT_TRUE(hasQueen(&pos, WHITE));
    // "Men" includes the king, "pieces" in the next check does not.
    EXPECT_EQ(getNonPawnMen(&pos, WHITE), squareBit[A1] | squareBit[D1] | squareBit[E1]);
    EXPECT_EQ(getNonPawnPieces(&pos, WHITE), squareBit[A1] | squareBit[D1]);
    EXPECT_EQ(getAttackers(&pos, D8, WHITE, pos.allPieces), squareBit[D1]);
    // The pawn on b2 does not attack sideways, so only the rook counts. In the last check,
    // likewise, b7 does not attack the square in front of it.
    EXPECT_EQ(getAttackers(&pos, A2, WHITE, pos.allPieces), squareBit[A1]);
    EXPECT_EQ(getAttackers(&pos, C3, WHITE, pos.allPieces), squareBit[B2]);
    EXPECT_EQ(getAttackers(&pos, B6, BLACK, pos.allPieces), squareBit[A7]);
}

}  // namespace
