// The UCI loop's own state, driven command by command: when a "position"
// starts a new game, and which clock, increment and "movestogo" a "go" plans
// with for the side to move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/output.h"
#include "frontend/uci.h"
#include "search/coordination.h"
#include "tests/search_test_support.h"

namespace {

struct UciProtocol : ::testing::Test {
    static void SetUpTestSuite() { initializeProgramForTests(); }
    void SetUp() override { setNumberOfThreads(1); }
    void TearDown() override { newGameFlag.store(0); }

    // One command as the loop hands it over: with the output lock held.
    static void command(const std::string& text)
    {
        char line[UCI_LINE_SIZE];
        snprintf(line, sizeof line, "%s", text.c_str());
        lockOutput();
        handleUciCommand(line);
        unlockOutput();
    }
    // A "go" whose search is stopped at once; the plan stays in baseSearch.
    static void goAndStop(const std::string& go)
    {
        testing::internal::CaptureStdout();
        command(go);
        command("stop");
        waitForSearchThreads();
        testing::internal::GetCapturedStdout();
    }
};

std::string knightShuffle(int moves)
{
    static const char* const cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string text = "position startpos moves";
    for (int i = 0; i < moves; ++i) text += std::string(" ") + cycle[i % 4];
    return text;
}

TEST_F(UciProtocol, NewGameWhenTheMoveListShrinksByTwo)
{
    const struct {
        int moves;
        bool newGame;
    } steps[] = {
        {40, false}, {39, false}, {40, false}, {38, true}, {38, false}, {39, false},
        {37, true},  {35, true},  {0, true},   {1, false}, {0, false},
    };
    command("position startpos moves");
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.moves) + " moves");
        newGameFlag.store(0);
        baseSearch.previousSearchScore = 55;
        command(knightShuffle(step.moves));
        EXPECT_EQ(newGameFlag.load() != 0, step.newGame);
        EXPECT_EQ(baseSearch.previousSearchScore, step.newGame ? 0 : 55);
    }
    // A "position" without "moves" leaves the count alone; "ucinewgame"
    // flags a new game and forgets the last score, but keeps the count.
    command(knightShuffle(40));
    command("position startpos");
    newGameFlag.store(0);
    command(knightShuffle(38));
    EXPECT_EQ(newGameFlag.load(), 1);
    newGameFlag.store(0);
    baseSearch.previousSearchScore = 55;
    command("ucinewgame");
    EXPECT_EQ(newGameFlag.load(), 1);
    EXPECT_EQ(baseSearch.previousSearchScore, 0);
    newGameFlag.store(0);
    command(knightShuffle(37));
    EXPECT_EQ(newGameFlag.load(), 0);
}

TEST_F(UciProtocol, GoPlansWithTheClockOfTheSideToMove)
{
    const struct {
        const char* position;
        const char* go;
        int side;
        int timeLeft, increment, movesToGoTarget;
        std::int64_t target, maximum;
    } cases[] = {
        // White: 60 s + 1 s: 4000 and 16000, 95 % of each.
        {"position startpos", "go wtime 60000 btime 30000 winc 1000 binc 2000", WHITE, 60000, 1000, 0, 3800, 15200},
        // Black: 30 s + 2 s: 2000 + 1500 = 3500; min(29750, 9500) = 9500.
        {"position startpos moves e2e4", "go wtime 60000 btime 30000 winc 1000 binc 2000", BLACK, 30000, 2000, 0, 3325,
         9025},
        // movestogo at move 1: 5 moves left, 60000 / 5 and 5 x 60000 / 10.
        {"position startpos", "go wtime 60000 btime 30000 movestogo 5", WHITE, 60000, 0, 5, 11400, 28500},
        // At move 21 the control lies at move 25 (20 + 5): still 5 moves left.
        {"position fen 4k3/8/8/8/8/8/8/4K2R w - - 0 21", "go wtime 60000 btime 30000 movestogo 5", WHITE, 60000, 0, 25,
         11400, 28500},
        // Missing clocks count as one second each.
        {"position startpos moves e2e4", "go wtime 60000", BLACK, 1000, 0, 0, 31, 95},
        // The plan whose maximum fits the clock keeps its target.
        {"position startpos", "go wtime 1000 winc 1000", WHITE, 1000, 1000, 0, 997, 95},
        // movetime: the move time as maximum, twice it as target.
        {"position startpos", "go movetime 3000", WHITE, -1, 3000, 0, 5700, 2850},
        // A mate search with a clock plans with it too.
        {"position startpos", "go mate 3 movetime 3000", WHITE, -1, 3000, 0, 5700, 2850},
        {"position startpos", "go movetime 3000 mate 3", WHITE, -1, 3000, 0, 5700, 2850},
        {"position startpos moves e2e4", "go mate 3 wtime 60000 btime 30000 winc 1000 binc 2000", BLACK, 30000, 2000, 0,
         3325, 9025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        command(c.position);
        goAndStop(c.go);
        EXPECT_EQ(lastGoSide(), c.side);
        EXPECT_EQ(lastGoClock(c.side).timeLeft, c.timeLeft);
        EXPECT_EQ(lastGoClock(c.side).increment, c.increment);
        EXPECT_EQ(lastGoClock(c.side).movesToGoTarget, c.movesToGoTarget);
        EXPECT_EQ(baseSearch.targetTime, c.target);
        EXPECT_EQ(baseSearch.maximumTime, c.maximum);
    }
    // Depth, node, mate and infinite searches without a clock have no time limits.
    for (const char* go : {"go depth 3", "go nodes 5000", "go infinite", "go mate 1"}) {
        SCOPED_TRACE(go);
        command("position startpos");
        goAndStop(go);
        EXPECT_EQ(baseSearch.targetTime, 0);
        EXPECT_EQ(baseSearch.maximumTime, 0);
    }
}

}  // namespace
