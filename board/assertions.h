#ifndef CORVINA_BOARD_ASSERTIONS_H
#define CORVINA_BOARD_ASSERTIONS_H

// Invariant checks of the debug configuration (CORVINA_DEBUG, set by the
// Debug build type). Elsewhere they compile to nothing: the optimised builds
// search exactly as without them.
#ifdef CORVINA_DEBUG
// Writes the failed condition and its place to standard error and aborts.
[[noreturn]] void reportFailedAssertion(const char* condition, const char* file, int line);
#define CORVINA_ASSERT(condition)                                                                                      \
    ((condition) ? static_cast<void>(0) : reportFailedAssertion(#condition, __FILE__, __LINE__))
#define CORVINA_DEBUG_ONLY(...) __VA_ARGS__
#else
#define CORVINA_ASSERT(condition) static_cast<void>(0)
#define CORVINA_DEBUG_ONLY(...)
#endif

#endif
