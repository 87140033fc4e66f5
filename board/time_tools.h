#ifndef CORVINA_BOARD_TIME_TOOLS_H
#define CORVINA_BOARD_TIME_TOOLS_H

#include <cstdint>

// Milliseconds of a steady clock: it never jumps with the wall clock, so a
// search timed with it neither stops at once nor runs on forever when the
// system time is set. Only differences are meaningful.
std::int64_t getTimeMillis();

// Processor time used by the whole process, in milliseconds.
std::int64_t getCpuMillis();

#endif
