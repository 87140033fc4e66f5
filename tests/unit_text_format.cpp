/*
 * Checks the text that the formatting functions write into buffers supplied by the caller: board
 * diagrams, dashed moves, scores, clock times and grouped numbers. The suite sets up the board and
 * output code once, then each test compares exact strings, mostly from tables of input and
 * expected text. Buffers usually have the size constant that belongs to the formatter, while two
 * cases use short ones to pin down truncation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/fen.h"
#include "board/output.h"
#include "board/position.h"
#include "frontend/text_format.h"
#include "tools/support/perft.h"

namespace {

struct TextFormat : ::testing::Test {
    static void SetUpTestSuite()
    {
        initializeBoardForTests();
        initializeOutput();
    }
};

// A failed parse is reported with the FEN but does not stop the helper, which still formats the
// position. Returning std::string copies the text out of the local buffer.
std::string boardOf(const char* fen)
{
    Position position{};
    EXPECT_EQ(parseFen(fen, &position), 0) << fen;
    char text[BOARD_TEXT_SIZE];
    formatBoard(&position, text, sizeof text);
    return text;
}

TEST_F(TextFormat, BoardDiagrams)
{
    EXPECT_EQ(boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
              "rnbqkbnr\npppppppp\n********\n********\n********\n********\nPPPPPPPP\nRNBQKBNR\nWhite to move");
    EXPECT_EQ(boardOf("4k3/8/8/8/8/8/8/4K3 b - - 0 1"),
              "****k***\n********\n********\n********\n********\n********\n********\n****K***\nBlack to move");
    // The longest diagram fits the documented size.
    EXPECT_EQ(boardOf("4k3/8/8/8/8/8/8/4K3 b - - 0 1").size() + 1, 86u);

    Position empty{};
    char text[BOARD_TEXT_SIZE];
    formatBoard(&empty, text, sizeof text);
    EXPECT_EQ(std::string(text), "********\n********\n********\n********\n********\n********\n********\n********\n"
                                 "White to move");
    // A small buffer is never overrun.
    char small[10];
    // Ten bytes hold the first rank, its newline and the terminator.
    formatBoard(&empty, small, sizeof small);
    EXPECT_EQ(std::string(small), "********\n");
}

TEST_F(TextFormat, DashedMoves)
{
    // A third argument of 0 adds no suffix, castling appears as the plain king move, and the score
    // of -5 must not show in the text.
    const struct {
        Move move;
        const char* text;
    } cases[] = {
        {composeMove(E2, E4, 0), "e2-e4"},        {composeMove(E7, E8, QUEEN), "e7-e8=Q"},
        {composeMove(A2, A1, KNIGHT), "a2-a1=N"}, {composeScoredMove(H7, G8, ROOK, -5), "h7-g8=R"},
        {composeMove(E1, G1, 0), "e1-g1"},
    };
    for (const auto& c : cases) {
        char text[DASHED_MOVE_SIZE];
        formatMoveDashed(c.move, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(TextFormat, ScoresInPawnsAndMates)
{
    // Up to 29500 either way the score prints as pawns, beyond it as moves to mate. 29501 is 499
    // plies from 30000, giving (499 + 1) / 2 = 250 for the winning side and 499 / 2 = 249 for the
    // losing one.
    const struct {
        int score;
        const char* text;
    } cases[] = {
        {123, "1.23"},     {-5, "-0.05"}, {0, "0.00"},       {29500, "295.00"},  {-29500, "-295.00"}, {29501, "#250"},
        {-29501, "-#249"}, {29999, "#1"}, {30000 - 3, "#2"}, {2 - 30000, "-#1"}, {4 - 30000, "-#2"},
    };
    for (const auto& c : cases) {
        char text[SCORE_TEXT_SIZE];
        formatScore(c.score, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.score;
    }
}

TEST_F(TextFormat, ClockTimesAndThousands)
{
    // Hours neither wrap at 24 nor stop at two digits: 360000 / 3600 = 100.
    const struct {
        long seconds;
        const char* text;
    } clocks[] = {{3725, "01:02:05"}, {59, "00:00:59"}, {3600, "01:00:00"}, {0, "00:00:00"}, {360000, "100:00:00"}};
    for (const auto& c : clocks) {
        char text[CLOCK_TEXT_SIZE];
        formatClockTime(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // The largest 64-bit value needs 20 digits and 6 commas, so 27 bytes with the terminator.
    const struct {
        UINT64 value;
        const char* text;
    } numbers[] = {
        {0, "0"},
        {123, "123"},
        {1234, "1,234"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {UINT64(-1), "18,446,744,073,709,551,615"},
    };
    for (const auto& c : numbers) {
        char text[THOUSANDS_TEXT_SIZE];
        formatThousands(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // The cut keeps the leading characters, even in the middle of a group.
    char small[4];
    formatThousands(1234567, small, sizeof small);
    EXPECT_STREQ(small, "1,2");
}

}  // namespace
