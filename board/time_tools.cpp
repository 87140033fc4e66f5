/*
 * Reads POSIX clocks as whole milliseconds, giving 0 when the system call fails.
 */
#include "board/time_tools.h"

#include <ctime>

namespace {

std::int64_t readClockMillis(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0) {
        return 0;
    }
    // Integer division drops the rest: 2 s and 1999999 ns give 2001.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::int64_t getTimeMillis() { return readClockMillis(CLOCK_MONOTONIC); }

std::int64_t getCpuMillis() { return readClockMillis(CLOCK_PROCESS_CPUTIME_ID); }
