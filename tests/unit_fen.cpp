#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "tools/support/test_startup.h"

namespace {

struct FenText : ::testing::Test {
    static void SetUpTestSuite() { initializeBoardForTests(); }
};

std::string roundTrip(const char* fen)
{
    Position pos{};
    if (parseFen(fen, &pos) != 0) return "refused";
    char out[FEN_BUFFER_SIZE];
    writeFen(&pos, out);
    return out;
}

TEST_F(FenText, RoundTrips)
{
    const char* const cases[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 b Kq - 99 250",
        "7k/8/8/8/8/8/8/K7 w - - 1000000 1000000",
    };
    for (const char* fen : cases) EXPECT_EQ(roundTrip(fen), fen);
    // Extra blanks and the four-field form are normalised.
    EXPECT_EQ(roundTrip("4k3/8/8/8/8/8/8/4K3   w  -   -  3   7"), "4k3/8/8/8/8/8/8/4K3 w - - 3 7");
    EXPECT_EQ(roundTrip("4k3/8/8/8/8/8/8/4K3 w - -"), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(roundTrip("4k3/8/8/8/8/8/8/4K3 w - -  "), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(roundTrip("4k3/8/8/8/8/8/8/4K3 w - - 5 9 trailing words"), "4k3/8/8/8/8/8/8/4K3 w - - 5 9");
}

TEST_F(FenText, CastlingField)
{
    struct Case {
        const char* field;
        int rights;
    };
    const Case cases[] = {{"KQkqK", 15}, {"KK", 1}, {"-", 0}, {"Qk", 6}, {"Kq-", 0}, {"-k", 4}};
    for (const auto& c : cases) {
        Position pos{};
        const std::string fen = std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + c.field + " - 0 1";
        ASSERT_EQ(parseFen(fen.c_str(), &pos), 0) << fen;
        EXPECT_EQ(pos.castlingRights, c.rights) << fen;
    }
}

TEST_F(FenText, EnPassantField)
{
    Position pos{};
    ASSERT_EQ(parseFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", &pos), 0);
    EXPECT_EQ(pos.enPassantSquare, E3);
    recalculatePosition(&pos);
    EXPECT_EQ(pos.enPassantSquare, E3);
    ASSERT_EQ(parseFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", &pos), 0);
    EXPECT_EQ(pos.enPassantSquare, E3);  // kept by the reader ...
    recalculatePosition(&pos);
    EXPECT_EQ(pos.enPassantSquare, -1);  // ... and dropped by the repair

    // A square no double step can have crossed is dropped the same way; the
    // position stays usable, and its key is that of the position without it.
    const char* knightOnSquare = "rnbqkb1r/pppp1ppp/4n3/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3";
    Position dropped{}, plain{};
    ASSERT_EQ(parseFen(knightOnSquare, &dropped), 0);
    recalculatePosition(&dropped);
    EXPECT_EQ(dropped.enPassantSquare, -1);
    ASSERT_EQ(parseFen("rnbqkb1r/pppp1ppp/4n3/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 3", &plain), 0);
    recalculatePosition(&plain);
    EXPECT_EQ(dropped.hashValue, plain.hashValue);
    char out[FEN_BUFFER_SIZE];
    writeFen(&dropped, out);
    EXPECT_STREQ(out, "rnbqkb1r/pppp1ppp/4n3/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 3");
}

TEST_F(FenText, Refusals)
{
    const char* const cases[] = {
        "",
        " rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // leading blank
        "8/8/8/8/8/8/8/8",                                             // ends before the side field
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",             // seven ranks
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",  // nine ranks
        "4k3/8/8/8/8/8/PPPPPPPPP/4K3 w - - 0 1",                       // nine pawns in a rank
        "4k3/8/8/8/8/8/44P/4K3 w - - 0 1",                             // 4, 4 and a pawn
        "4k3/8/8/8/8/8/9/4K3 w - - 0 1",                               // digit 9
        "4k3/8/8/8/8/8/0/4K3 w - - 0 1",                               // digit 0
        "4k3/8/8/8/8/8/8/4K2\x80 w - - 0 1",                           // high byte
        "4k3/8/8/8/8/8/8/4K2\xff w - - 0 1",
        "4k3/8/8/8/8/8/8/4X3 w - - 0 1",  // no piece letter
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",  // side
        "4k3/8/8/8/8/8/8/4K3 wb - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w",
        "4k3/8/8/8/8/8/8/4K3 w -",  // ends in the castling field
        "4k3/8/8/8/8/8/8/4K3 w KX - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e4 0 1",  // en-passant rank
        "4k3/8/8/8/8/8/8/4K3 w - i3 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e3x 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - - -1 1",  // signed clock
        "4k3/8/8/8/8/8/8/4K3 w - - +1 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 1x 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 0",                       // clock without move number
        "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1",  // overflowing clock
        "4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999999999999",  // overflowing move number
        "4k3/8/8/8/8/8/8/4K3 w - - 1000001 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 -5",
        "8/8/8/8/8/8/8/4K3 w - - 0 1",     // no black king
        "4k3/8/8/8/8/8/8/8 w - - 0 1",     // no white king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",  // two white kings
        "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",  // pawn on rank 1
        "4k2p/8/8/8/8/8/8/4K3 w - - 0 1",  // pawn on rank 8
    };
    for (const char* fen : cases) {
        Position pos{};
        EXPECT_EQ(parseFen(fen, &pos), -1) << "accepted: " << fen;
    }
    Position pos{};
    EXPECT_EQ(parseFen(nullptr, &pos), -1);
}

TEST_F(FenText, RefusesPositionsTheEngineCannotHold)
{
    struct Case {
        const char* fen;
        int result;
    };
    const Case cases[] = {
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", -1},  // side not to move in check
        {"4k3/4R3/8/8/8/8/8/4K3 b - - 0 1", 0},   // side to move in check is fine
        {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 0},
        {"4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", -1},  // pawn gives check to the side not moving
        {"3k4/8/8/8/8/8/8/3K4 w - - 0 1", 0},
        {"3k4/8/8/8/8/8/3k4/3K4 w - - 0 1", -1},             // two black kings
        {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/k6K w - - 0 1", -1},   // more than 16 men, 15 extra queens
        {"QQQQQQQQ/QQQQQQQ1/8/8/8/8/8/k6K w - - 0 1", -1},   // 16 men but 14 extra queens
        {"QQQQQQQQ/QRRBBNN1/8/8/8/8/8/k6K b - - 0 1", 0},    // 9 queens, no pawns: 8 extras
        {"QQQQQQQQ/QRRBBNN1/8/8/8/8/P7/k6K w - - 0 1", -1},  // the same with a pawn left
        {"4k3/8/8/8/8/8/PPPPPPPP/RRRNK3 w - - 0 1", -1},     // extra rook with all pawns
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", -1},       // nine pawns
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
    };
    for (const auto& c : cases) {
        Position pos{};
        EXPECT_EQ(parseFen(c.fen, &pos), c.result) << c.fen;
    }
}

TEST_F(FenText, FailureKeepsWhatWasWritten)
{
    Position pos{};
    pos.moveNumber = 77;
    pos.board[E4] = WHITE_QUEEN;
    EXPECT_EQ(parseFen("8/8/8/8/8/8/8/8", &pos), -1);
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(pos.board[s], 0);
    EXPECT_EQ(pos.moveNumber, 77);
}

TEST_F(FenText, LongestText)
{
    Position pos{};
    ASSERT_EQ(parseFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", &pos), 0);
    for (Square s = 16; s < 48; ++s) pos.board[s] = WHITE_KNIGHT;
    pos.castlingRights = 15;
    pos.enPassantSquare = E6;
    pos.halfMoveClock = pos.moveNumber = -2147483647 - 1;
    char out[FEN_BUFFER_SIZE + 8];
    std::memset(out, 'X', sizeof out);
    writeFen(&pos, out);
    EXPECT_EQ(std::strlen(out), 105u);
    EXPECT_EQ(out[FEN_BUFFER_SIZE], 'X');
}

TEST_F(FenText, SetupFromFenPassesRefusalOn)
{
    auto thread = std::make_unique<SearchThread>();
    ASSERT_EQ(setupFromFen(thread.get(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), 0);
    EXPECT_EQ(thread->ply, 0);
    EXPECT_EQ(thread->position.enPassantSquare, E3);
    EXPECT_EQ(thread->position.pieceCount[WHITE], 16);
    EXPECT_EQ(thread->rootPosition.hashValue, thread->position.hashValue);
    EXPECT_EQ(thread->plyRecords[63].killers[3], NO_MOVE);
    EXPECT_EQ(thread->drawScore[BLACK], 0);
    const UINT64 key = thread->position.hashValue;
    thread->ply = 5;
    EXPECT_EQ(setupFromFen(thread.get(), "4k3/8/8/8/8/8/8/4K3 w - - 0"), -1);
    EXPECT_EQ(setupFromFen(thread.get(), "garbage"), -1);
    EXPECT_EQ(thread->position.hashValue, key);  // left as it was
    EXPECT_EQ(thread->ply, 5);

    Position other = thread->position;
    other.moveNumber = 42;
    setupFromPosition(thread.get(), &other);
    EXPECT_EQ(thread->ply, 0);
    EXPECT_EQ(thread->position.moveNumber, 42);
    EXPECT_EQ(thread->rootPosition.moveNumber, 42);
}

}  // namespace
