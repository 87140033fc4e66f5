#ifndef CORVINA_SEARCH_ITERATIVE_DEEPENING_H
#define CORVINA_SEARCH_ITERATIVE_DEEPENING_H

// The root: iterative deepening with aspiration windows, the per-iteration
// time decisions and the report of new best moves.
#include "corvina.h"

constexpr int MAX_ITERATIONS = 64;

// A normal search of the thread's position; returns the final bestMove word.
// solutions: null, or the solution moves of a test position. depthLimit: the
// last iteration (0 or anything above 64 means 64).
int runIterativeDeepening(SearchThread* thread, const MovePicker* solutions, int depthLimit = 0);
int aspirationSearch(SearchThread* thread, PVLine* childPv, Move* rootEntry, int alpha, int depth, int guess);
void reportBestMove(SearchThread* thread, Move* rootEntry, int score, const PVLine* childPv);
// Prepares a master record set up outside a search.
void resetSearchThread(SearchThread* thread);

#endif
