#include "search/time_allocation.h"

#include <algorithm>

#include "board/time_tools.h"
#include "search/coordination.h"

static std::int64_t movesLeft(const ClockRecord& clock)
{
    return std::int64_t(clock.movesToGoTarget) - clock.moveNumberMinus1 % clock.movesToGoTarget;
}

std::int64_t calculateTargetTime(const ClockRecord& clock)
{
    const std::int64_t timeLeft = clock.timeLeft;
    if (timeLeft < 0) return 2 * std::int64_t(clock.increment);
    if (clock.movesToGoTarget > 0) return timeLeft / std::max<std::int64_t>(movesLeft(clock), 2);
    if (clock.increment > 0) return clock.increment + timeLeft / 20;
    return timeLeft / 30;
}

std::int64_t calculateMaximumTime(const ClockRecord& clock)
{
    const std::int64_t timeLeft = clock.timeLeft;
    const std::int64_t increment = clock.increment;
    if (timeLeft < 0) return increment;
    if (clock.movesToGoTarget > 0) return 5 * timeLeft / std::max<std::int64_t>(movesLeft(clock), 10);
    return std::min(std::max(timeLeft + increment - 2250, timeLeft / 10), timeLeft / 4 + increment);
}

MoveTimes allocateMoveTime(const ClockRecord& clock)
{
    MoveTimes times{calculateTargetTime(clock) * 95 / 100, calculateMaximumTime(clock) * 95 / 100};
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
    if (thread->rootMoveCount == 1) {
        target /= 16;
    } else if (score < last - 50) {
        target *= 4;
        if (lateEnough) thread->easyMove = 0;
    } else if (!thread->bestMoveChanged && (score >= std::max(last, previous) || spread < 50)) {
        target = thread->easyMove && score >= std::max(last, previous) ? target / 4 : target / 2;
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
    if (count % 10 == 0 && thread->eventHandler != nullptr) thread->eventHandler(SEARCH_STATUS, thread);
}
