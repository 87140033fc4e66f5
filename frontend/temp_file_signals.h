#ifndef CORVINA_FRONTEND_TEMP_FILE_SIGNALS_H
#define CORVINA_FRONTEND_TEMP_FILE_SIGNALS_H

// Temporary files that SIGTERM, SIGINT or SIGHUP remove before the program
// ends by that signal, as it would have without them. Only the thread that
// guards the files may hold the signals; the book build runs alone in the
// main thread (the search threads of earlier batch modes are joined).

#include <signal.h>

#include <cstddef>

constexpr int GUARDED_FILE_COUNT = 2;
constexpr std::size_t GUARDED_PATH_SIZE = 4096;

// Blocks the three signals in the calling thread and returns the mask it
// had; a signal that comes meanwhile waits for releaseStopSignals.
sigset_t holdStopSignals();
void releaseStopSignals(const sigset_t* previous);

// The path of the slot is removed on those signals; the first guarded file
// puts the handlers in place (a signal that was ignored stays ignored).
// false, and nothing guarded in the slot, when the path does not fit.
bool guardTempFile(int slot, const char* path);
// The slot's file is no longer removed; after the last one the handlers that
// were there before come back.
void unguardTempFile(int slot);

#endif
