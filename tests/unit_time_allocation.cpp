#include <gtest/gtest.h>

#include <algorithm>

#include "search/time_allocation.h"

namespace {

struct TimeCase {
    const char* name;
    ClockRecord clock;                     // movesToGoTarget, increment, moveNumberMinus1, timeLeft
    std::int64_t target, maximum;          // the formulas
    std::int64_t searchTarget, searchMax;  // what the search record gets
};

// The worked examples, and the low clocks where the formulas plan more than is
// left on the clock.
const TimeCase timeCases[] = {
    {"60 s, no increment", {0, 0, 0, 60000}, 2000, 15000, 1900, 14250},
    {"60 s + 1 s", {0, 1000, 0, 60000}, 4000, 16000, 3800, 15200},
    {"movestogo 1, 10 s", {1, 0, 0, 10000}, 5000, 5000, 4750, 4750},
    {"movestogo 40 at move 21", {60, 0, 20, 120000}, 3000, 15000, 2850, 14250},
    {"movetime 3000", {0, 3000, 0, -1}, 6000, 3000, 5700, 2850},
    {"movetime 1000", {0, 1000, 0, -1}, 2000, 1000, 1900, 950},
    {"300 s each", {0, 0, 0, 300000}, 10000, 75000, 9500, 71250},
    {"2 s + 3 s increment", {0, 3000, 0, 2000}, 3100, 2750, 1950, 1950},
    {"100 ms + 5 s increment", {0, 5000, 0, 100}, 5005, 2850, 50, 50},
    // The maximum fits the clock: both stay as planned, the target above it.
    {"1 s + 1 s increment", {0, 1000, 0, 1000}, 1050, 100, 997, 95},
    {"2 s + 1 s increment", {0, 1000, 0, 2000}, 1100, 750, 1045, 712},
    {"clock at 0", {0, 0, 0, 0}, 0, 0, 1, 1},
    {"movetime 0", {0, 0, 0, -1}, 0, 0, 1, 1},
    {"30 days, movestogo 1", {1, 0, 0, 2000000000}, 1000000000, 1000000000, 950000000, 950000000},
};

TEST(TimeAllocation, WorkedExamples)
{
    for (const TimeCase& c : timeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calculateTargetTime(c.clock), c.target);
        EXPECT_EQ(calculateMaximumTime(c.clock), c.maximum);
        const MoveTimes times = allocateMoveTime(c.clock);
        EXPECT_EQ(times.target, c.searchTarget);
        EXPECT_EQ(times.maximum, c.searchMax);
        // With a running clock the maximum never passes the clock; where it
        // had to be cut, the target is cut with it.
        if (c.clock.timeLeft > TIME_SAFETY_MARGIN) {
            const std::int64_t cap = c.clock.timeLeft - TIME_SAFETY_MARGIN;
            EXPECT_LE(times.maximum, cap);
            if (c.maximum * 95 / 100 > cap) EXPECT_LE(times.target, times.maximum);
            else EXPECT_EQ(times.target, std::max<std::int64_t>(c.target * 95 / 100, 1));
        }
    }
}

TEST(TimeAllocation, FiveTimesTheClockDoesNotOverflow)
{
    // 5 x 2e9 overflows 32 bits; movesLeft 10 gives a tenth of that.
    const ClockRecord clock{10, 0, 0, 2000000000};
    EXPECT_EQ(calculateMaximumTime(clock), 1000000000);
}

}  // namespace

namespace {

// The per-iteration target, with a search target of 1601 ms (so that each
// division shows its truncation).
TEST(TimeAllocation, IterationTargetRules)
{
    const struct {
        const char* name;
        int rootMoves;
        bool bestMoveChanged;
        bool easyMove;
        int previous;  // the previous search's score
        int score, last, spread;
        bool lateEnough;
        std::int64_t target;
        bool easyAfter;
    } cases[] = {
        {"one root move", 1, false, false, 0, 0, 0, 0, true, 100, false},
        {"one root move, score falling", 1, true, true, 0, -500, 0, 600, true, 100, true},
        {"drop of 51", 30, false, true, 0, 0, 51, 60, true, 6404, false},
        {"drop of 51, early", 30, false, true, 0, 0, 51, 60, false, 6404, true},
        {"drop of 51, best move changed", 30, true, false, 0, 0, 51, 60, true, 6404, false},
        {"drop of exactly 50, spread 60", 30, false, false, -100, 0, 50, 60, true, 1601, false},
        {"drop of exactly 50, spread 49", 30, false, false, -100, 0, 50, 49, true, 800, false},
        {"stable, easy move", 30, false, true, 10, 20, 20, 60, true, 400, true},
        {"stable, no easy move", 30, false, false, 10, 20, 20, 60, true, 800, false},
        {"easy move below the previous search", 30, false, true, 40, 20, 20, 30, true, 800, true},
        {"below the previous search, spread 50", 30, false, false, 40, 20, 20, 50, true, 1601, false},
        {"best move changed", 30, true, true, 0, 20, 20, 0, true, 1601, true},
    };
    static SearchThread thread;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        thread.targetTime = 1601;
        thread.rootMoveCount = c.rootMoves;
        thread.bestMoveChanged = c.bestMoveChanged;
        thread.easyMove = c.easyMove;
        thread.previousSearchScore = c.previous;
        EXPECT_EQ(iterationTarget(&thread, c.score, c.last, c.spread, c.lateEnough), c.target);
        EXPECT_EQ(thread.easyMove != 0, c.easyAfter);
        EXPECT_EQ(thread.targetTime, 1601);  // nothing carries to the next iteration
    }
}

}  // namespace
