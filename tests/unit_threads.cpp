#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/legality.h"
#include "board/time_tools.h"
#include "search/coordination.h"
#include "search/evaluation.h"
#include "search/hash.h"
#include "search/iterative_deepening.h"
#include "tests/search_test_support.h"

namespace {

using search_test::SearchSetup;

// Order and count matter: tests pick entries by fixed index, and the restart test by i % 4.
const char* const threadPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
};

// The move sits in the low 16 bits of bestMove, so the mask drops whatever is stored above it.
// Call this after the search has ended, because the field is read with a plain load.
bool bestMoveIsLegal()
{
    const SearchThread* t = mainSearchThread();
    return isLegalMove(t->rootPosition, Move(t->bestMove & 0xFFFF));
}

TEST(SearchThreads, ThreadCountIsClamped)
{
    // Pairs of requested and resulting count: requests below 1 become 1 and requests above 4
    // become 4.
    const int cases[][2] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& c : cases) {
        setNumberOfThreads(c[0]);
        EXPECT_EQ(numberOfThreads, c[1]) << c[0];
    }
    setNumberOfThreads(1);
}

TEST(SearchThreads, OneTwoAndFourThreadsReturnALegalMove)
{
    for (int threads : {1, 2, 4})
        for (const char* fen : threadPositions) {
            const search_test::SearchResult r = search_test::searchToDepth(fen, 5, threads);
            EXPECT_TRUE(bestMoveIsLegal()) << threads << " threads: " << fen;
            EXPECT_GT(r.nodes, 0u);
        }
    setNumberOfThreads(1);
}

TEST(SearchThreads, StopWaitAndRestartAThousandTimes)
{
    initializeProgramForTests();
    SearchSetup setup;
    int legal = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(setup.load(threadPositions[i % 4]));
        setNumberOfThreads(1 + i % 4);
        if (i % 7 == 0) newGameFlag.store(1);
        startSearchThreads(setup.request.get());  // no limit: runs until stopped
        if (i % 3 == 0) {
            // A new start while the old search runs stops and joins it first.
            startSearchThreads(setup.request.get());
        }
        stopSearch();
        waitForSearchThreads();
        EXPECT_FALSE(searchThreadsStarted());
        for (int k = 0; k < MAX_THREADS; ++k) EXPECT_EQ(loadRelaxed(searchThreads[k].state), THREAD_FINISHED);
        legal += bestMoveIsLegal();
    }
    EXPECT_EQ(legal, 1000);
    setNumberOfThreads(1);
}

TEST(SearchThreads, SlotZeroStopsTheOthersWhenItFinishes)
{
    // Four threads without any limit: only slot 0 is asked to stop, and the
    // helpers, which would search on for ever, must end because it ended.
    initializeProgramForTests();
    SearchSetup setup;
    ASSERT_TRUE(setup.load(threadPositions[1]));
    setNumberOfThreads(4);
    newGameFlag.store(1);
    startSearchThreads(setup.request.get());
    storeRelaxed(searchThreads[0].terminate, 1);
    const std::int64_t deadline = getTimeMillis() + 20000;
    bool allFinished = false;
    while (!allFinished && getTimeMillis() < deadline) {
        allFinished = true;
        for (int k = 0; k < 4; ++k) allFinished &= loadRelaxed(searchThreads[k].state) == THREAD_FINISHED;
        if (!allFinished) usleep(2000);
    }
    EXPECT_TRUE(allFinished) << "the helpers kept searching after slot 0 finished";
    stopSearch();
    waitForSearchThreads();
    EXPECT_TRUE(bestMoveIsLegal());
    setNumberOfThreads(1);
}

TEST(SearchThreads, HardLimitHonouredWithinPollGranularity)
{
    initializeProgramForTests();
    for (int threads : {1, 4}) {
        SearchSetup setup;
        ASSERT_TRUE(setup.load(threadPositions[1]));
        setup.master->targetTime = 100;
        setup.master->maximumTime = 100;
        setNumberOfThreads(threads);
        const std::int64_t start = getTimeMillis();
        startSearchThreads(setup.request.get());
        waitForSearchThreads();
        const std::int64_t elapsed = getTimeMillis() - start;
        const UINT64 nodes = loadRelaxed(searchThreads[0].nodeCount);
        ASSERT_GT(nodes, 0u);
        // One poll interval of thread 0 at the rate it searched, and a little
        // for starting and joining the threads.
        const double granularity = double(elapsed) * 65536.0 / double(nodes);
        EXPECT_LE(double(elapsed), 100.0 + granularity + 30.0) << threads << " threads, " << nodes << " nodes";
        EXPECT_TRUE(bestMoveIsLegal());
    }
    setNumberOfThreads(1);
}

TEST(SearchThreads, HardLimitInsideTheFirstIterationStillGivesAMove)
{
    initializeProgramForTests();
    SearchSetup setup;
    ASSERT_TRUE(setup.load(threadPositions[1]));
    setup.master->maximumTime = -1;   // the very first poll is past the limit
    setup.master->nodeCount = 65535;  // and the first node polls
    setNumberOfThreads(1);
    startSearchThreads(setup.request.get());
    waitForSearchThreads();
    EXPECT_TRUE(bestMoveIsLegal());
    EXPECT_EQ(mainSearchThread()->iterationDepth, 1);
}

TEST(SearchThreads, PonderSearchIgnoresTheClockUntilPonderHit)
{
    initializeProgramForTests();
    SearchSetup setup;
    ASSERT_TRUE(setup.load(threadPositions[0]));
    setup.master->targetTime = 1;
    setup.master->maximumTime = 1;
    setup.master->ponder = 1;
    setNumberOfThreads(2);
    startSearchThreads(setup.request.get());
    // Past the target, the thread notes it at its next clock poll, which a
    // loaded machine or a sanitizer can delay well beyond the target itself.
    const std::int64_t start = getTimeMillis();
    while (getTimeMillis() - start < 50 ||
           (loadRelaxed(searchThreads[0].targetReachedWhilePondering) == 0 && getTimeMillis() - start < 10000)) {
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_NE(loadRelaxed(searchThreads[0].state), THREAD_FINISHED);
    EXPECT_EQ(loadRelaxed(searchThreads[0].targetReachedWhilePondering), 1);
    clearPonderFlags();
    waitForSearchThreads();  // the time limit ends it now
    EXPECT_TRUE(bestMoveIsLegal());
    setNumberOfThreads(1);
}

// Runs one deep search on a thread whose stack is painted, and reports how
// much of the stack the search touched.
struct StackProbe {
    SearchThread* thread;
    int depth;
};

// Thread entry point, which takes a single pointer, hence the struct. The probe lives in the
// caller's loop body, which joins the thread before the probe goes out of scope.
void* runProbe(void* argument)
{
    StackProbe* probe = static_cast<StackProbe*>(argument);
    // This thread is not started by startSearchThreads, so the state is set by hand here and set
    // to finished after the join.
    storeRelaxed(probe->thread->state, THREAD_RUNNING);
    runIterativeDeepening(probe->thread, nullptr, probe->depth);
    return nullptr;
}

TEST(SearchStack, DeepestSearchFitsItsStack)
{
    initializeProgramForTests();
    const std::size_t size = SEARCH_THREAD_STACK_SIZE;
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(stack, MAP_FAILED);
    std::size_t deepest = 0;
    // Deep middlegame and ending searches, and a position full of checks.
    const char* const fens[] = {threadPositions[1], threadPositions[2], "6k1/5p1p/6p1/8/8/8/5q2/3Q2K1 w - - 0 1"};
    for (const char* fen : fens) {
        std::memset(stack, 0xA5, size);
        SearchSetup setup;
        ASSERT_TRUE(setup.load(fen));
        SearchThread& slot = *prepareSearchSlot(0, setup.master.get());
        StackProbe probe{&slot, 10};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, stack, size);
        pthread_t handle;
        ASSERT_EQ(pthread_create(&handle, &attributes, runProbe, &probe), 0);
        pthread_join(handle, nullptr);
        pthread_attr_destroy(&attributes);
        storeRelaxed(slot.state, THREAD_FINISHED);
        const unsigned char* bytes = static_cast<const unsigned char*>(stack);
        std::size_t untouched = 0;
        while (untouched < size && bytes[untouched] == 0xA5) ++untouched;
        deepest = std::max(deepest, size - untouched);
    }
    munmap(stack, size);
    std::printf("deepest search stack use: %zu KiB of %zu KiB\n", deepest / 1024, size / 1024);
    EXPECT_LT(deepest, size / 4);
}

}  // namespace
