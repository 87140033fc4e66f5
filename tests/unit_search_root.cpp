// The root procedures: when a test position stops its search and which node
// count it reports, and the depth a checking root move gets.
#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/make_move.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "tests/search_test_support.h"

namespace {

using search_test::SearchSetup;

struct TestPositionRun {
    int iterations;
    UINT64 nodes;
};

// A test-position search (mode 1) of fen with the one solution given, up to
// depthLimit iterations.
TestPositionRun runWithSolution(const char* fen, Move solution, int depthLimit)
{
    initializeProgramForTests();
    SearchSetup setup;
    EXPECT_TRUE(setup.load(fen));
    setup.request->mode = SEARCH_WITH_SOLUTIONS;
    setup.request->solutions.count = 1;
    setup.request->solutions.moves[0] = solution;
    setup.request->depthLimit = depthLimit;
    setNumberOfThreads(1);
    newGameFlag.store(1);
    startSearchThreads(setup.request.get());
    waitForSearchThreads();
    return {mainSearchThread()->iterationDepth, setup.request->totalNodes};
}

TEST(TestPositions, TwoSolvedIterationsWithAScoreOf25End)
{
    // The rook takes the queen at every depth, worth far more than 25: solved
    // at iterations 1 and 2, the search ends after 2 and reports the count
    // at the end of iteration 1, where the final run of solved iterations
    // began.
    const char* fen = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";
    const TestPositionRun run = runWithSolution(fen, composeMove(D1, D5, 0), 8);
    EXPECT_EQ(run.iterations, 2);
    EXPECT_EQ(run.nodes, search_test::searchToDepth(fen, 1).nodes);
}

TEST(TestPositions, UnsolvedPositionsRunToTheirLimit)
{
    const char* fen = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";
    const TestPositionRun run = runWithSolution(fen, composeMove(E1, E2, 0), 4);
    EXPECT_EQ(run.iterations, 4);
    EXPECT_EQ(run.nodes, search_test::searchToDepth(fen, 4).nodes);
}

TEST(TestPositions, ASolvedMateEndsAtOnce)
{
    // Mate in two: the test rule (a solved score above 20000) ends the search
    // one iteration before the mate rule would.
    const char* fen = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";
    const TestPositionRun plain = runWithSolution(fen, composeMove(H1, H2, 0), 10);
    const TestPositionRun solved = runWithSolution(fen, composeMove(A1, A6, 0), 10);
    EXPECT_EQ(plain.iterations, 3);
    EXPECT_LT(solved.iterations, plain.iterations);
}

// The depth byte of the table entry of the position after the move.
int childEntryDepth(const char* fen, Move move)
{
    static SearchThread scratch;
    setupFromFen(&scratch, fen);
    makeMove(&scratch, move);
    UINT64 data;
    if (ttProbeEntry(&mainTranspositionTable, scratch.position.hashValue, &data) == nullptr) return -1;
    return int(std::int8_t(dataDepth(data)));
}

TEST(RootSearch, ACheckingRootMoveGoesOnePlyDeeper)
{
    // Iteration 3 searches the children of the root at 4 half-plies (stored as
    // 2 plies + 3), a checking child at 6 (3 plies + 3).
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    search_test::searchToDepth(fen, 3);
    EXPECT_EQ(childEntryDepth(fen, composeMove(A1, A8, 0)), 6);
    EXPECT_EQ(childEntryDepth(fen, composeMove(A1, A2, 0)), 5);
}

}  // namespace
