#include "search/time_allocation.h"

#include <algorithm>

#include "board/time_tools.h"
#include "search/coordination.h"

namespace {

// Target time: in fixed-time mode this many move times; with a move count at
// least this many moves left; with an increment the increment and this part of
// the clock; otherwise this part of the clock.
constexpr std::int64_t FIXED_TIME_TARGET_FACTOR = 2;
constexpr std::int64_t TARGET_MIN_MOVES_LEFT = 2;
constexpr std::int64_t TARGET_PARTS_WITH_INCREMENT = 20;
constexpr std::int64_t TARGET_PARTS = 30;
// Maximum time: with a move count this many targets over at least this many
// moves left; otherwise the clock plus increment less a reserve, at least a
// tenth, at most a quarter plus the increment.
constexpr std::int64_t MAXIMUM_TARGETS = 5;
constexpr std::int64_t MAXIMUM_MIN_MOVES_LEFT = 10;
constexpr std::int64_t MAXIMUM_RESERVE = 2250;
constexpr std::int64_t MAXIMUM_LEAST_PARTS = 10;
constexpr std::int64_t MAXIMUM_MOST_PARTS = 4;
// The front end plans with this share (percent) of both formulas.
constexpr std::int64_t PLANNED_PERCENT = 95;

// Iteration target: a single root move needs a sixteenth; a score drop of more
// than the margin buys four times; a stable best move with a holding score
// a quarter (an easy move) or a half.
constexpr std::int64_t SINGLE_MOVE_DIVISOR = 16;
constexpr int SCORE_DROP_MARGIN = 50;
constexpr std::int64_t SCORE_DROP_FACTOR = 4;
constexpr int STABLE_SPREAD = 50;
constexpr std::int64_t EASY_MOVE_DIVISOR = 4;
constexpr std::int64_t STABLE_MOVE_DIVISOR = 2;

// Every tenth poll of all threads sends the status report.
constexpr int STATUS_POLL_EVERY = 10;

std::int64_t movesLeft(const ClockRecord& clock)
{
    return std::int64_t(clock.movesToGoTarget) - clock.moveNumberMinus1 % clock.movesToGoTarget;
}

}  // namespace

std::int64_t calculateTargetTime(const ClockRecord& clock)
{
    const std::int64_t timeLeft = clock.timeLeft;
    if (timeLeft < 0) return FIXED_TIME_TARGET_FACTOR * std::int64_t(clock.increment);
    if (clock.movesToGoTarget > 0) return timeLeft / std::max(movesLeft(clock), TARGET_MIN_MOVES_LEFT);
    if (clock.increment > 0) return clock.increment + timeLeft / TARGET_PARTS_WITH_INCREMENT;
    return timeLeft / TARGET_PARTS;
}

std::int64_t calculateMaximumTime(const ClockRecord& clock)
{
    const std::int64_t timeLeft = clock.timeLeft;
    const std::int64_t increment = clock.increment;
    if (timeLeft < 0) return increment;
    if (clock.movesToGoTarget > 0)
        return MAXIMUM_TARGETS * timeLeft / std::max(movesLeft(clock), MAXIMUM_MIN_MOVES_LEFT);
    return std::min(std::max(timeLeft + increment - MAXIMUM_RESERVE, timeLeft / MAXIMUM_LEAST_PARTS),
                    timeLeft / MAXIMUM_MOST_PARTS + increment);
}

MoveTimes allocateMoveTime(const ClockRecord& clock)
{
    MoveTimes times{calculateTargetTime(clock) * PLANNED_PERCENT / 100,
                    calculateMaximumTime(clock) * PLANNED_PERCENT / 100};
    if (clock.timeLeft >= 0) {
        // The formulas can plan more than is on the clock (a low clock with a
        // large increment): never plan past the time left.
        // A plan whose maximum fits keeps its own target, which may lie
        // beyond the maximum (a low clock with an increment).
        const std::int64_t cap = std::int64_t(clock.timeLeft) - TIME_SAFETY_MARGIN;
        if (times.maximum > cap) {
            times.maximum = cap;
            times.target = std::min(times.target, times.maximum);
        }
    }
    times.target = std::max<std::int64_t>(times.target, 1);
    times.maximum = std::max<std::int64_t>(times.maximum, 1);
    return times;
}

std::int64_t iterationTarget(SearchThread* thread, int score, int last, int spread, bool lateEnough)
{
    std::int64_t target = thread->targetTime;
    const int previous = thread->previousSearchScore;
    const bool scoreHolds = score >= std::max(last, previous);
    if (thread->rootMoveCount == 1) {
        target /= SINGLE_MOVE_DIVISOR;
    } else if (score < last - SCORE_DROP_MARGIN) {
        target *= SCORE_DROP_FACTOR;
        if (lateEnough) thread->easyMove = 0;
    } else if (!thread->bestMoveChanged && (scoreHolds || spread < STABLE_SPREAD)) {
        target = thread->easyMove && scoreHolds ? target / EASY_MOVE_DIVISOR : target / STABLE_MOVE_DIVISOR;
    }
    return target;
}

void pollTime(SearchThread* thread)
{
    const std::int64_t now = getTimeMillis();
    thread->lastPollTime = now;
    if (thread->maximumTime != 0 && now - thread->startTime >= thread->maximumTime &&
        loadRelaxed(thread->state) == THREAD_RUNNING && loadRelaxed(thread->ponder) == 0)
        storeRelaxed(thread->state, THREAD_STOPPING);
    countStatusPoll(thread);
}

void countStatusPoll(SearchThread* thread)
{
    const int count = pollCounter.fetch_add(1, std::memory_order_relaxed);
    if (count % STATUS_POLL_EVERY == 0 && thread->eventHandler != nullptr) thread->eventHandler(SEARCH_STATUS, thread);
}
