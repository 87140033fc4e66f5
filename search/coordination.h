#ifndef CORVINA_SEARCH_COORDINATION_H
#define CORVINA_SEARCH_COORDINATION_H

// The search threads: their records, start, stop, wait and the ponder calls.
#include <atomic>
#include <cstddef>

#include "corvina.h"

// The thread's state is still THREAD_RUNNING: no stop, time or node limit
// has ended its search yet.
inline bool inRunningState(SearchThread* thread) { return loadRelaxed(thread->state) == THREAD_RUNNING; }

// Stack of every search thread. The deepest search measured (see the stack
// test) uses well under a tenth of this; sanitizer builds need several times
// the frames of an optimised build.
constexpr std::size_t SEARCH_THREAD_STACK_SIZE = std::size_t(16) << 20;

extern SearchThread searchThreads[MAX_THREADS];
// The threads a search runs on: the "Number Of Threads" option, which
// announces the built-in count as its default.
constexpr int DEFAULT_THREAD_COUNT = 1;
extern int numberOfThreads;
// Time polls of all threads (the status report goes out on every tenth).
extern std::atomic<int> pollCounter;
// Set by the front end when a new game begins; the first search thread to
// start clears the tables and the flag.
extern std::atomic<std::uint8_t> newGameFlag;

// Module start-up; called once by initializeProgram: the main transposition
// table (2^18 entries) and the four slots marked finished.
void initializeCoordination();

// Starts a search on numberOfThreads threads and returns at once. Threads of
// an earlier search are asked to stop and joined first.
void startSearchThreads(SearchRequest* request);
// Slot i as a search starts it: a copy of the master record with the slot's
// own caches, history tables and the main table; no thread runs on it yet.
SearchThread* prepareSearchSlot(int i, const SearchThread* master);
// The body of every search thread.
void searchThreadMain(SearchThread* thread);
// "stop" and "quit": asks every search thread to stop (the front end clears
// its own pondering flag).
void stopSearch();
void signalStopAll();
// "ponderhit": the time limits apply from now on.
void clearPonderFlags();
// Returns when every search thread has finished; joins each started thread.
void waitForSearchThreads();
// The same for a caller that holds the output lock: the lock is released
// while it waits, since the last report of an ending search needs it.
void waitForSearchThreadsReleasingOutput();
SearchThread* mainSearchThread();
void setNumberOfThreads(int n);
UINT64 totalNodeCount();
// The node-limit check of a search thread: stops every slot once the node
// total reaches the request's limit, else sets the thread's next check.
void checkNodeLimit(SearchThread* thread);
// Nodes one thread counts between two node-limit checks: a quarter of the
// overshoot allowed (1 % of the limit, at least 1000 nodes) shared by the
// threads, so that the search ends within that overshoot.
UINT64 nodeCheckInterval(UINT64 limit, int threads);
// True while a started thread has not been joined yet.
bool searchThreadsStarted();
// A zeroed record on the heap for replaying moves outside the search, aligned
// as the record asks; null when memory is short. Released with free.
SearchThread* newScratchThread();

#endif
