#ifndef CORVINA_SEARCH_TIME_ALLOCATION_H
#define CORVINA_SEARCH_TIME_ALLOCATION_H

// The time for one move: planned target and hard maximum from the clock of
// the side to move, and the poll that enforces the maximum.
#include <cstdint>

#include "corvina.h"

// What is kept back from the time left, so that a move made at the hard limit
// still reaches the clock in time.
constexpr std::int64_t TIME_SAFETY_MARGIN = 50;

// The plain formulas, in 64 bits.
std::int64_t calculateTargetTime(const ClockRecord& clock);
std::int64_t calculateMaximumTime(const ClockRecord& clock);

// Target and maximum for the search record as the front end stores them:
// 95 % of the formulas, at least 1 ms; with a running clock the maximum never
// exceeds the time left less the safety margin, and where it had to be cut
// the target is cut to it too.
struct MoveTimes {
    std::int64_t target;
    std::int64_t maximum;
};
MoveTimes allocateMoveTime(const ClockRecord& clock);

// The target that ends the search after an iteration, from the search's
// target: a sixteenth with one root move; four times after a score drop of
// more than 50 (which, once a thirty-second of the target has passed, ends
// an easy move); a quarter (easy move, score held) or a half while the best
// move stays and the score holds or the scores lie within 50.
std::int64_t iterationTarget(SearchThread* thread, int score, int last, int spread, bool lateEnough);

// Nodes between two time polls.
constexpr UINT64 POLL_INTERVAL = 65536;

// The time poll: stops the thread at its hard limit and sends the periodic
// status report.
void pollTime(SearchThread* thread);
// Counts one poll of any thread; every tenth sends the status report.
void countStatusPoll(SearchThread* thread);

#endif
