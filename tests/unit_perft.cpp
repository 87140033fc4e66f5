// Perft counts on the move picker and on the legal move list, for the known
// positions and their colour mirrors, and make/unmake round trips at every node.
#include <gtest/gtest.h>

#include "tools/support/perft.h"

namespace {

class PerftTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { initializeBoardForTests(); }

    // The case's position, or its mirror, set up on holder.
    void setupCase(perft::ThreadHolder& holder, bool mirrored)
    {
        const perft::PerftCase& c = perft::perftCases[GetParam()];
        ASSERT_TRUE(perft::setup(holder, c.fen)) << c.fen;
        if (mirrored) {
            const Position m = perft::mirrorPosition(holder->position);
            setupFromPosition(holder.get(), &m);
        }
    }

    // Deepest depth with a known count that stays quick in this build.
    int depthLimit(int fastDepth, int slowLeafLimit)
    {
        const perft::PerftCase& c = perft::perftCases[GetParam()];
        int depth = 0;
        while (depth < 5 && c.counts[depth] != 0) {
            if (perft::fastBuild ? depth + 1 > fastDepth : c.counts[depth] > std::uint64_t(slowLeafLimit)) break;
            ++depth;
        }
        return depth;
    }

    // The counter's leaf counts from the position and its mirror, at every
    // depth up to the limit, against the known ones.
    template <class Counter> void expectCounts(int fastDepth, int slowLeafLimit, Counter count)
    {
        const perft::PerftCase& c = perft::perftCases[GetParam()];
        const int maxDepth = depthLimit(fastDepth, slowLeafLimit);
        for (bool mirrored : {false, true}) {
            perft::ThreadHolder holder;
            setupCase(holder, mirrored);
            for (int depth = 1; depth <= maxDepth; ++depth)
                EXPECT_EQ(count(holder.get(), depth), c.counts[depth - 1])
                    << c.fen << (mirrored ? " mirrored" : "") << " depth " << depth;
        }
    }
};

TEST_P(PerftTest, PickerCountsMatchForPositionAndMirror)
{
    expectCounts(5, 2200000, [](SearchThread* t, int depth) {
        const std::uint64_t count = perft::perftPicker(t, depth);
        EXPECT_EQ(t->ply, 0);
        return count;
    });
}

TEST_P(PerftTest, BulkCountsMatchForPositionAndMirror) { expectCounts(5, 4500000, perft::perftPickerBulk); }

TEST_P(PerftTest, LegalListCountsMatchForPositionAndMirror) { expectCounts(3, 100000, perft::perftLegal); }

// Walks the tree; after every make the incremental fields equal a full
// recalculation, and every unmake restores the record field by field.
void checkRoundTrips(SearchThread* t, int depth, std::uint64_t* checked)
{
    Position& pos = t->position;
    const Position before = pos;
    saveUndo(t);
    MovePicker picker;
    initSearchPicker(&picker, &pos, &t->plyRecords[t->ply], t->historyTable, NO_MOVE, perft::inCheck(pos));
    Move move;
    while ((move = nextMove(&picker)) != NO_MOVE) {
        makeMove(t, move);
        const char* diff = findPositionInconsistency(pos);
        ASSERT_EQ(diff, nullptr) << "after " << perft::moveText(move) << ": " << diff;
        const bool legal = isLegalPosition(pos);
        if (legal && depth > 1) checkRoundTrips(t, depth - 1, checked);
        unmakeMove(t);
        diff = firstPositionDifference(pos, before);
        ASSERT_EQ(diff, nullptr) << "unmaking " << perft::moveText(move) << ": " << diff;
        ++*checked;
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The null move round trip too.
    if (!perft::inCheck(pos)) {
        makeMove(t, NULL_MOVE);
        ASSERT_EQ(findPositionInconsistency(pos), nullptr) << "after the null move";
        unmakeMove(t);
        ASSERT_EQ(firstPositionDifference(pos, before), nullptr) << "unmaking the null move";
    }
}

TEST_P(PerftTest, MakeUnmakeRoundTripsAtEveryNode)
{
    const int depth = perft::fastBuild ? 3 : 2;
    for (bool mirrored : {false, true}) {
        perft::ThreadHolder holder;
        setupCase(holder, mirrored);
        std::uint64_t checked = 0;
        checkRoundTrips(holder.get(), depth, &checked);
        EXPECT_GT(checked, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(KnownPositions, PerftTest, ::testing::Range(0, int(std::size(perft::perftCases))));

}  // namespace
