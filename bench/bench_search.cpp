// Fixed-depth search of a fixed set of positions: total node count (the
// signature the search tests check) and nodes per second on 1 and 4 threads.
//   bench_search [depth]        node totals and rates on 1 and 4 threads
//   bench_search --signature    the node-count signature (SIGNATURE_DEPTH)
//   --hash MB                   a table of that size instead of the start-up
//                               one (as a GUI sets it; other node counts)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <time.h>

#include "board/fen.h"
#include "board/time_tools.h"
#include "frontend/search_output.h"
#include "frontend/startup.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/iterative_deepening.h"
#include "tools/support/bench_positions.h"

static void quietHandler(int, SearchThread*) {}

struct BenchResult {
    UINT64 nodes;
    std::int64_t milliseconds;
};

// Sets up bench position i on the master record and a normal request for it
// (depth 0: no depth limit).
static void prepareSearch(SearchThread* master, SearchRequest* request, int i, int depth)
{
    std::memset(static_cast<void*>(master), 0, sizeof(SearchThread));
    if (setupFromFen(master, benchPositions[i]) != 0) {
        std::printf("bad bench position %d\n", i);
        std::exit(1);
    }
    resetSearchThread(master);
    master->eventHandler = quietHandler;
    std::memset(static_cast<void*>(request), 0, sizeof(SearchRequest));
    request->mode = SEARCH_NORMAL;
    request->thread = master;
    request->depthLimit = depth;
    newGameFlag.store(1);
}

static BenchResult runBench(int depth, int threads, bool verbose)
{
    auto master = std::make_unique<SearchThread>();
    auto request = std::make_unique<SearchRequest>();
    setNumberOfThreads(threads);
    UINT64 total = 0;
    std::int64_t elapsed = 0;
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        prepareSearch(master.get(), request.get(), i, depth);
        const std::int64_t start = getTimeMillis();
        startSearchThreads(request.get());
        waitForSearchThreads();
        elapsed += getTimeMillis() - start;
        total += request->totalNodes;
        if (verbose) {
            const SearchThread* t = mainSearchThread();
            char move[8];
            formatMove(t->bestMove, move);
            std::printf("%2d %-70s nodes %10llu best %-5s score %d\n", i + 1, benchPositions[i],
                        (unsigned long long)request->totalNodes, move, getMoveScore(t->bestMove));
        }
    }
    return {total, elapsed};
}

// Live node counts of searches without limit, read after a fixed time: the
// throughput of all threads (a fixed-depth run on several threads drops the
// unfinished iteration of the helpers from its node total).
static double measureThroughput(int threads, int milliseconds)
{
    auto master = std::make_unique<SearchThread>();
    auto request = std::make_unique<SearchRequest>();
    setNumberOfThreads(threads);
    UINT64 total = 0;
    std::int64_t elapsed = 0;
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        prepareSearch(master.get(), request.get(), i, 0);
        const std::int64_t start = getTimeMillis();
        startSearchThreads(request.get());
        while (getTimeMillis() - start < milliseconds) {
            struct timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
        }
        const UINT64 nodes = totalNodeCount();
        elapsed += getTimeMillis() - start;
        stopSearch();
        waitForSearchThreads();
        total += nodes;
    }
    return double(total) * 1000.0 / double(elapsed > 0 ? elapsed : 1);
}

int main(int argc, char** argv)
{
    int depth = BENCH_DEPTH;
    bool signatureOnly = false, depthGiven = false;
    long hashMegabytes = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--signature") == 0) {
            signatureOnly = true;
        } else if (std::strcmp(argv[i], "--hash") == 0 && i + 1 < argc) {
            hashMegabytes = std::atol(argv[++i]);
        } else {
            depth = std::atoi(argv[i]);
            depthGiven = true;
        }
    }
    if (depth < 1 || depth > 64) depth = BENCH_DEPTH;
    initializeProgram();
    if (hashMegabytes > 0) setHashSize(UINT64(hashMegabytes));
    if (signatureOnly) {
        if (!depthGiven) depth = SIGNATURE_DEPTH;
        const BenchResult r = runBench(depth, 1, true);
        std::printf("signature (depth %d, 1 thread): %llu nodes; SEARCH_NODE_SIGNATURE (depth %d) is %llu, "
                    "DEEP_SEARCH_NODE_SIGNATURE (depth %d) is %llu\n",
                    depth, (unsigned long long)r.nodes, SIGNATURE_DEPTH, SEARCH_NODE_SIGNATURE, DEEP_SIGNATURE_DEPTH,
                    DEEP_SEARCH_NODE_SIGNATURE);
        return 0;
    }
    const int threadCounts[2] = {1, 4};
    double rate[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const BenchResult r = runBench(depth, threadCounts[k], false);
        rate[k] = double(r.nodes) * 1000.0 / double(r.milliseconds > 0 ? r.milliseconds : 1);
        std::printf("threads %d depth %d: nodes %llu time %lld ms nps %.0f\n", threadCounts[k], depth,
                    (unsigned long long)r.nodes, (long long)r.milliseconds, rate[k]);
    }
    std::printf("fixed depth, 4-thread node rate / 1-thread node rate: %.2f\n", rate[1] / rate[0]);
    const double single = measureThroughput(1, 200);
    const double four = measureThroughput(4, 200);
    std::printf("throughput (200 ms per position): 1 thread nps %.0f, 4 threads nps %.0f, ratio %.2f\n", single, four,
                four / single);
    return 0;
}
