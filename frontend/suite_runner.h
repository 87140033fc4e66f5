#ifndef CORVINA_FRONTEND_SUITE_RUNNER_H
#define CORVINA_FRONTEND_SUITE_RUNNER_H

// The test-suite runner: solves the positions of a PGN file (its FEN tags,
// the first move and its alternatives as solutions, "[#n" in the White tag
// for a mate in n) and reports how many it solved.

#include "corvina.h"

// Each search of a test stops after this long.
constexpr int TEST_SEARCH_MILLIS = 60000;

// Runs every test of the file: 0, or -1 (nothing printed) when the file
// cannot be opened.
int runTestSuite(const char* fileName);

void runSearchAndWait(SearchRequest* request);
// The search's move is one of the solutions.
bool solveTestPosition(SearchRequest* request);
// The mate search found exactly the solution moves.
bool solveMateProblem(SearchRequest* request);
// Static evaluation only ("-d"); always true.
bool evaluateTestPosition(SearchRequest* request);

// The runner's SearchEventHandler; runs in search thread 0.
void handleTestSearchEvent(int event, SearchThread* thread);
void printTestProgress(int depth, long elapsedMillis, const char* pvText, int score, UINT64 nodes, Color sideToMove);
// The thread's principal variation (at most 8 moves) in SAN with move
// numbers; a heap text that the caller frees.
char* formatPvSan(SearchThread* thread);

// The mate depth of a White tag holding "[#n", or -1 when it holds no "[#".
int mateProblemDepth(const char* whiteTag);

#endif
