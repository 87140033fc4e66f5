// The node limit of a search ("go nodes"): checked often enough to end close
// to the limit, on the sum of all threads, and never without a limit.
#include <gtest/gtest.h>

#include "search/coordination.h"
#include "search/search.h"
#include "tests/search_test_support.h"

namespace {

using search_test::SearchSetup;

struct FinishCounts {
    UINT64 own;
    UINT64 total;
};
FinishCounts finishCounts;

void recordFinish(int event, SearchThread* thread)
{
    if (event == SEARCH_FINISHED) finishCounts = {loadRelaxed(thread->nodeCount), totalNodeCount()};
}

// A search of the position without depth or time limit, stopped by the node
// limit alone; the counts are read when thread 0 reports its end.
FinishCounts searchToNodeLimit(const char* fen, UINT64 limit, int threads)
{
    initializeProgramForTests();
    SearchSetup setup;
    EXPECT_TRUE(setup.load(fen));
    setup.master->eventHandler = recordFinish;
    setup.request->nodeLimit = limit;
    finishCounts = {0, 0};
    setNumberOfThreads(threads);
    newGameFlag.store(1);
    startSearchThreads(setup.request.get());
    waitForSearchThreads();
    setNumberOfThreads(1);
    return finishCounts;
}

UINT64 allowedOvershoot(UINT64 limit) { return limit / 100 > 1000 ? limit / 100 : 1000; }

TEST(NodeLimit, CheckIntervalIsAQuarterOfTheOvershootPerThread)
{
    const struct {
        UINT64 limit;
        int threads;
        UINT64 interval;
    } cases[] = {
        {3000000, 1, 7500}, {3000000, 4, 1875}, {100000, 1, 250},         {100000, 4, 62},
        {1, 1, 250},        {1, 4, 62},         {1000000000, 2, 1250000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nodeCheckInterval(c.limit, c.threads), c.interval) << c.limit << " on " << c.threads;
}

TEST(NodeLimit, OneThreadEndsWithinTheOvershoot)
{
    const char* const positions[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const char* fen : positions)
        for (const UINT64 limit : {5000ULL, 150000ULL, 600000ULL}) {
            const FinishCounts counts = searchToNodeLimit(fen, limit, 1);
            EXPECT_GE(counts.own, limit) << fen << " limit " << limit;
            EXPECT_LE(counts.own, limit + allowedOvershoot(limit)) << fen << " limit " << limit;
        }
}

TEST(NodeLimit, SeveralThreadsStopAtTheirSum)
{
    const UINT64 limit = 600000;
    const FinishCounts counts = searchToNodeLimit(
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", limit, 3);
    // Thread 0 did its share only; helpers that ended first count their last
    // finished iteration, so the sum can only read low.
    EXPECT_LT(counts.own, limit);
    EXPECT_GT(counts.own, 0u);
    EXPECT_LE(counts.total, limit + allowedOvershoot(limit));
}

TEST(NodeLimit, RecordsOutsideASearchNeverCheck)
{
    // A record set up by hand (as the search tests do) turns its check off at
    // its first node and counts on undisturbed.
    initializeProgramForTests();
    SearchSetup setup;
    ASSERT_TRUE(setup.load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    SearchThread* thread = setup.master.get();
    thread->nodeCheckAt = 0;
    countNode(thread);
    EXPECT_EQ(thread->nodeCheckAt, ~UINT64(0));
    EXPECT_EQ(thread->nodeCount, 1u);
    EXPECT_EQ(thread->terminate, 0);
}

}  // namespace
