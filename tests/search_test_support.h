#ifndef CORVINA_TESTS_SEARCH_TEST_SUPPORT_H
#define CORVINA_TESTS_SEARCH_TEST_SUPPORT_H

// Helpers for the search tests: one search of a FEN to a fixed depth through
// the same request interface as the front end, after the whole start-up.
#include <cstring>
#include <memory>
#include <mutex>

#include "board/fen.h"
#include "corvina.h"
#include "frontend/startup.h"
#include "search/coordination.h"
#include "search/iterative_deepening.h"
#include "tools/support/test_startup.h"

namespace search_test {

// Stands for the front end's handler, so that thread 0 keeps its principal
// variations as it does in play; counts the events it gets.
inline int eventCounts[6];
inline void countingHandler(int event, SearchThread*)
{
    if (event >= 0 && event < 6) ++eventCounts[event];
}

struct SearchResult {
    Move bestMove;
    int score;
    UINT64 nodes;
};

struct SearchSetup {
    std::unique_ptr<SearchThread> master = std::make_unique<SearchThread>();
    std::unique_ptr<SearchRequest> request = std::make_unique<SearchRequest>();

    bool load(const char* fen)
    {
        std::memset(static_cast<void*>(master.get()), 0, sizeof(SearchThread));
        if (setupFromFen(master.get(), fen) != 0) return false;
        resetSearchThread(master.get());
        master->eventHandler = countingHandler;
        master->bestMove = int(NO_MOVE);
        std::memset(static_cast<void*>(request.get()), 0, sizeof(SearchRequest));
        request->mode = SEARCH_NORMAL;
        request->thread = master.get();
        return true;
    }
};

// A search of fen to depth on the given number of threads with an empty table.
inline SearchResult searchToDepth(const char* fen, int depth, int threads = 1)
{
    initializeProgramForTests();
    SearchSetup setup;
    if (!setup.load(fen)) return {NO_MOVE, 0, 0};
    setup.request->depthLimit = depth;
    setNumberOfThreads(threads);
    newGameFlag.store(1);
    startSearchThreads(setup.request.get());
    waitForSearchThreads();
    const Move best = Move(mainSearchThread()->bestMove);
    return {Move(toPackedMove(best)), getMoveScore(best), setup.request->totalNodes};
}

}  // namespace search_test

#endif
