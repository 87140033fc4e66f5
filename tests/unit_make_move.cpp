#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/position.h"
#include "tools/support/perft.h"

namespace {

// Fills the piece-square table with arbitrary values for the duration of a
// test, so that the incremental pstScore is really checked, and puts the
// original table back afterwards.
struct MakeMove : ::testing::Test {
    PackedScore savedTable[16][64];
    std::unique_ptr<SearchThread> thread = std::make_unique<SearchThread>();

    static void SetUpTestSuite() { initializeBoardForTests(); }
    void SetUp() override
    {
        std::memcpy(savedTable, pieceSquareTable, sizeof savedTable);
        for (int p = 4; p < 16; ++p)
            for (int s = 0; s < 64; ++s)
                pieceSquareTable[p][s] = packScore(int(zobristKeys[p][s] % 601) - 300,
                                                   int(zobristKeys[p][s] >> 40) % 601 - 300);
    }
    void TearDown() override { std::memcpy(pieceSquareTable, savedTable, sizeof savedTable); }

    void setup(const char* fen) { ASSERT_EQ(setupFromFen(thread.get(), fen), 0) << fen; }
    Position& pos() { return thread->position; }
};

using perft::parseMoveText;

// Field-by-field equality; the failure names the first field that differs.
void expectSamePosition(const Position& a, const Position& b, const std::string& where)
{
    const char* field = firstPositionDifference(a, b);
    EXPECT_EQ(field, nullptr) << where << ": " << field;
}

// The incremental record equals a full recalculation of its board.
void expectMatchesRecalculation(const Position& pos, const std::string& where)
{
    const char* field = findPositionInconsistency(pos);
    EXPECT_EQ(field, nullptr) << where << " (against recalculation): " << field;
}

struct Line {
    const char* fen;
    std::vector<const char*> moves;  // played one after another; "0000" is a null move
};

// Plays each line move by move, checking every made position against a full
// recalculation, then takes the moves back one by one, checking every
// restored position field by field.
TEST_F(MakeMove, LinesMatchRecalculationAndUnmakeRestores)
{
    const Line lines[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6", "d5c6", "d8d2", "b1d2", "b8c6", "g1f3",
          "e7e5", "e1g1", "f8c5", "0000", "e8g8", "f1e1", "c8g4", "h2h3", "g4f3", "d2f3"}},
        // En passant both ways.
        {"4k3/8/8/8/1p6/8/P1P5/4K3 w - - 0 1", {"a2a4", "b4a3", "c2c4", "a3a2", "e1d2", "a2a1q", "d2c3", "a1a8"}},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d7d5", "e5d6", "e8f7", "d6d7", "f7e7", "d7d8q", "e7d8"}},
        // Promotions of every kind, with and without capture, both colours.
        {"r1n4k/1P1P4/8/8/8/8/1p1p4/R1N4K w - - 0 1",
         {"b7a8q", "b2a1q", "d7c8n", "d2c1r", "a8b8", "c1b1", "c8d6", "a1a2"}},
        {"4k3/1P5P/8/8/8/8/p5p1/4K3 w - - 0 1", {"b7b8r", "a2a1b", "h7h8b", "g2g1n", "b8b1", "a1b2"}},
        // Rooks taken on their corners remove the rights; castling long both sides.
        {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", {"g2h1", "a1a8", "e8d7", "a8h8", "h1c6", "e1d2"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8c8", "e1g1", "c8b8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8", "e8d7", "a1a8", "d7e6", "e1e2"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1c1", "e8g8", "c1b1", "g8h8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 7 30", {"e8g8", "e1c1", "0000", "0000", "a8a2", "d1d8", "f8d8"}},
        // King moves lose both rights; a rook move from its corner one.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1b1", "h8g8", "e1e2", "e8d8"}},
    };
    for (const auto& line : lines) {
        setup(line.fen);
        const int moveNumber = pos().moveNumber;
        std::vector<Position> before;
        std::string where = line.fen;
        expectMatchesRecalculation(pos(), where);
        for (const char* text : line.moves) {
            where += std::string(" ") + text;
            before.push_back(pos());
            const Move m = std::strcmp(text, "0000") == 0 ? NULL_MOVE : parseMoveText(text);
            saveUndo(thread.get());
            EXPECT_EQ(makeMove(thread.get(), m), 0) << where;
            ASSERT_EQ(thread->keyHistory[KEY_HISTORY_ROOT + thread->ply - 1], before.back().hashValue) << where;
            ASSERT_EQ(pos().moveNumber, moveNumber) << where;
            expectMatchesRecalculation(pos(), where);
            if (::testing::Test::HasFailure()) return;
        }
        while (!before.empty()) {
            unmakeMove(thread.get());
            expectSamePosition(pos(), before.back(), where + " unmade to ply " + std::to_string(thread->ply));
            before.pop_back();
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_EQ(thread->ply, 0);
    }
}

// Every move of the side to move from a few busy positions, made and unmade
// singly, through both entries (saveUndo + colour twin, and playMove).
TEST_F(MakeMove, SingleMovesRoundTrip)
{
    const Line cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         {"e1g1", "e1c1", "d5e6", "e5f7", "f3h3", "g2h3", "a1b1", "h1f1", "e2a6", "d5d6", "a2a4", "g2g4", "c3b5"}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",
         {"e8g8", "e8c8", "b4a3", "b4c3", "h3g2", "a8b8", "h8h4", "e7a3", "0000", "f6e4", "a6e2"}},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
         {"g2h1q", "g2h1n", "g2f1r", "g2f1b", "g2g1q", "g2g1n", "d7c6", "h2g1b"}},
    };
    for (const auto& c : cases) {
        for (int viaPlay = 0; viaPlay < 2; ++viaPlay) {
            for (const char* text : c.moves) {
                setup(c.fen);
                const Position start = pos();
                const std::string where = std::string(c.fen) + " " + text + (viaPlay ? " (playMove)" : "");
                const Move m = std::strcmp(text, "0000") == 0 ? NULL_MOVE : parseMoveText(text);
                if (viaPlay) {
                    playMove(thread.get(), m);
                } else {
                    saveUndo(thread.get());
                    if (start.activeColor == WHITE) makeMoveWhite(thread.get(), m);
                    else makeMoveBlack(thread.get(), m);
                }
                expectMatchesRecalculation(pos(), where);
                unmakeMove(thread.get());
                expectSamePosition(pos(), start, where + " unmade");
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// The key worked out before a move is made (for loading its table slots
// early) is the key makeMove gives, except where castling rights, en passant
// or a promotion change more than the moving piece and its victim.
TEST_F(MakeMove, KeyAfterMoveMatchesMadeMoveOnOrdinaryMoves)
{
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    int exact = 0;
    for (const char* fen : fens) {
        setup(fen);
        MovePicker list;
        generateLegalMoves(*thread, list);
        for (int i = 0; i < list.count; ++i) {
            const Move m = list.moves[i];
            const Position before = pos();
            const UINT64 predicted = keyAfterMove(before, m);
            playMove(thread.get(), m);
            const bool ordinary = getPromotion(m) == 0 && pos().castlingRights == before.castlingRights &&
                                  pos().enPassantSquare == NO_SQUARE &&
                                  !(pieceType(before.board[getFrom(m)]) == PAWN && getTo(m) == before.enPassantSquare);
            if (ordinary) {
                EXPECT_EQ(predicted, pos().hashValue) << fen << " " << perft::moveText(m);
                ++exact;
            }
            unmakeMove(thread.get());
        }
    }
    EXPECT_GE(exact, 80);  // most of the moves are ordinary ones
}

TEST_F(MakeMove, DoubleStepAndClock)
{
    setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 1");
    const UINT64 key = pos().hashValue;
    playMove(thread.get(), parseMoveText("e2e4"));
    EXPECT_EQ(pos().enPassantSquare, E3);
    EXPECT_EQ(pos().halfMoveClock, 0);
    UINT64 expected = ~key ^ zobristKeys[WHITE_PAWN][E2] ^ zobristKeys[WHITE_PAWN][E4] ^ zobristKeys[0][E3];
    EXPECT_EQ(pos().hashValue, expected);
    playMove(thread.get(), parseMoveText("g8f6"));
    EXPECT_EQ(pos().halfMoveClock, 1);
    EXPECT_EQ(pos().enPassantSquare, -1);
    expected = ~expected ^ zobristKeys[0][E3] ^ zobristKeys[BLACK_KNIGHT][G8] ^ zobristKeys[BLACK_KNIGHT][F6];
    EXPECT_EQ(pos().hashValue, expected);
    // A double step sets the square even when no pawn can take.
    setup("4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
    playMove(thread.get(), parseMoveText("a2a4"));
    EXPECT_EQ(pos().enPassantSquare, A3);
}

TEST_F(MakeMove, CastlingShortUpdatesRightsRookAndClock)
{
    setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 12 40");
    EXPECT_EQ(playMove(thread.get(), parseMoveText("e1g1")), 0);
    EXPECT_EQ(pos().castlingRights, BLACK_SHORT | BLACK_LONG);
    EXPECT_EQ(pos().board[F1], WHITE_ROOK);
    EXPECT_EQ(pos().board[H1], NO_PIECE);
    EXPECT_EQ(pos().board[G1], WHITE_KING);
    EXPECT_EQ(pos().kingSquare[WHITE], G1);
    EXPECT_EQ(pos().halfMoveClock, 0);
    EXPECT_EQ(pos().moveNumber, 40);
}

TEST_F(MakeMove, CastlingThroughAttackedSquaresIsReported)
{
    struct Case {
        const char* fen;
        const char* move;
        int result;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/6b1/R3K2R w KQ - 0 1", "e1g1", 1},  // bishop g2 attacks f1
        {"4k3/8/8/8/8/8/7b/R3K2R w KQ - 0 1", "e1g1", 0},   // bishop h2 attacks g1 only
        {"4k3/8/8/8/8/b7/8/R3K2R w KQ - 0 1", "e1c1", 0},   // bishop a3 attacks c1, the landing square, only
        {"4k3/8/8/8/8/8/2b5/R3K2R w KQ - 0 1", "e1c1", 1},  // bishop c2 attacks d1
        {"4k3/8/8/8/8/8/b7/R3K2R w KQ - 0 1", "e1c1", 0},   // bishop a2 attacks b1 only
        {"4k3/8/8/8/8/8/8/R3K2r w Q - 0 1", "e1c1", 1},     // rook h1 attacks the king's square
        {"r3k2r/8/8/8/8/8/8/4K2B b kq - 0 1", "e8c8", 0},  {"r3k2r/8/8/8/8/8/8/4KB2 b kq - 0 1", "e8g8", 0},
        {"r3k2r/8/8/8/8/8/8/3QK3 b kq - 0 1", "e8c8", 1},   // queen d1 attacks d8
        {"r3k2r/6N1/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", 1},  // knight g7 attacks e8
    };
    for (const auto& c : cases) {
        setup(c.fen);
        const Position start = pos();
        EXPECT_EQ(playMove(thread.get(), parseMoveText(c.move)), c.result) << c.fen << " " << c.move;
        expectMatchesRecalculation(pos(), c.fen);
        unmakeMove(thread.get());
        expectSamePosition(pos(), start, c.fen);
    }
}

TEST_F(MakeMove, RookCaptureOnCornerRemovesRight)
{
    setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    playMove(thread.get(), parseMoveText("h1h8"));
    EXPECT_EQ(pos().castlingRights, WHITE_LONG | BLACK_LONG);
    EXPECT_EQ(pos().halfMoveClock, 0);
    expectMatchesRecalculation(pos(), "h1h8");
}

TEST_F(MakeMove, NullMove)
{
    setup("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 3 1");
    const Position start = pos();
    saveUndo(thread.get());
    EXPECT_EQ(makeMoveBlack(thread.get(), NULL_MOVE), 0);
    EXPECT_EQ(pos().activeColor, WHITE);
    EXPECT_EQ(pos().hashValue, ~start.hashValue ^ zobristKeys[0][E3]);
    EXPECT_EQ(pos().enPassantSquare, -1);
    EXPECT_EQ(pos().halfMoveClock, 3);
    for (int s = 0; s < 64; ++s) EXPECT_EQ(pos().board[s], start.board[s]);
    EXPECT_EQ(thread->plyRecords[0].moveMade, 0);
    unmakeMove(thread.get());
    expectSamePosition(pos(), start, "null move");
}

}  // namespace
