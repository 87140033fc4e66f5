#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/legality.h"
#include "search/hash.h"
#include "search/pruning.h"
#include "search/search.h"
#include "tests/search_test_support.h"
#include "tools/support/bench_positions.h"
#include "tools/support/perft.h"

namespace {

using perft::moveText;
using search_test::searchToDepth;

struct Tactic {
    const char* fen;
    const char* move;
    const char* motif;
};

// Each has one move that wins (or, in the lost rook position, one move that
// saves the game); checked by scoring every root move with a search after it.
const Tactic tactics[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", "back-rank mate"},
    {"6k1/5ppp/8/8/8/8/r4PPP/3R2K1 w - - 0 1", "d1d8", "back-rank mate, equal material"},
    {"3r3k/6pp/8/8/8/8/6PP/3R2K1 w - - 0 1", "d1d8", "capture that mates on the back rank"},
    {"2r3k1/5ppp/8/8/8/8/5PPP/2R1R1K1 w - - 0 1", "c1c8", "capture that mates, rook behind"},
    {"6k1/pp3ppp/8/8/8/8/PP3PPP/2R3K1 w - - 0 1", "c1c8", "open file to the back rank"},
    {"1k6/ppp5/8/8/8/8/5PPP/3Q2K1 w - - 0 1", "d1d8", "queen mate on the back rank"},
    {"r1bqkbnr/1ppp1ppp/p1n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 4", "f3f7", "scholar's mate"},
    {"rnbqkb1r/pppp1ppp/5n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 2 3", "h5f7", "mate on f7 with the knight out"},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", "mate on f7, both knights out"},
    {"rnbqkbnr/ppppp2p/5p2/6p1/4P3/8/PPPP1PPP/RNBQKBNR w KQkq g6 0 3", "d1h5", "fool's mate"},
    {"6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", "g5f7", "smothered mate"},
    {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", "a1a6", "quiet key move, mate in two"},
    {"6k1/3q4/8/8/4N3/8/8/4K3 w - - 0 1", "e4f6", "knight fork of king and queen"},
    {"4q1k1/8/8/3N4/8/8/8/K7 w - - 0 1", "d5f6", "knight fork of king and queen"},
    {"r3k3/pppp4/8/3N4/8/8/PPPP4/4K3 w - - 0 1", "d5c7", "knight fork of king and rook"},
    {"8/8/2k5/8/1r1r4/8/2P5/2K5 w - - 0 1", "c2c3", "pawn fork of two rooks"},
    {"4k3/8/8/4q3/8/8/8/4R1K1 w - - 0 1", "e1e5", "queen pinned to its king"},
    {"6q1/8/8/3k4/8/8/8/K2B4 w - - 0 1", "d1b3", "skewer of king and queen"},
    {"4k3/8/8/q7/8/4B3/8/4R1K1 w - - 0 1", "e3d2", "discovered check"},
    {"3q4/4Pk2/8/8/8/8/8/K7 w - - 0 1", "e7d8q", "capture with promotion"},
    {"r1b1kbnr/pppp1ppp/2n5/4p1q1/4P3/3P4/PPP2PPP/RNBQKBNR w KQkq - 1 4", "c1g5", "queen left hanging"},
};

TEST(SearchTactics, FindsTheWinningMove)
{
    for (const Tactic& t : tactics) {
        const search_test::SearchResult r = searchToDepth(t.fen, 8);
        EXPECT_EQ(moveText(r.bestMove), t.move) << t.motif << ": " << t.fen;
    }
}

TEST(SearchResults, MateAndStalemateAtTheRoot)
{
    // Mated: no move, score -30000; stalemated: no move either.
    const search_test::SearchResult mated = searchToDepth(
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 5);
    EXPECT_EQ(mated.bestMove, NO_MOVE);
    EXPECT_EQ(mated.score, -MATE_SCORE);
    const search_test::SearchResult stalemate = searchToDepth("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 5);
    EXPECT_EQ(stalemate.bestMove, NO_MOVE);
    // Mate in one scores 29999 and ends the search after the first iterations.
    const search_test::SearchResult mateInOne = searchToDepth("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 30);
    EXPECT_EQ(mateInOne.score, MATE_SCORE - 1);
}

TEST(SearchResults, StalemateAndMateInsideTheTree)
{
    // King and queen against king: the side with the queen avoids the stalemates.
    const search_test::SearchResult r = searchToDepth("7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", 6);
    EXPECT_GT(r.score, MATE_BOUND);
    // Qf7 or Qg6 would stalemate at once; the search mates instead.
    const search_test::SearchResult s = searchToDepth("7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", 6);
    EXPECT_GT(s.score, MATE_BOUND);
}

TEST(SearchResults, DeterministicSingleSearch)
{
    for (int i = 0; i < BENCH_POSITION_COUNT; i += 6) {
        const search_test::SearchResult a = searchToDepth(benchPositions[i], 7);
        const search_test::SearchResult b = searchToDepth(benchPositions[i], 7);
        EXPECT_EQ(a.bestMove, b.bestMove) << benchPositions[i];
        EXPECT_EQ(a.score, b.score) << benchPositions[i];
        EXPECT_EQ(a.nodes, b.nodes) << benchPositions[i];
        EXPECT_GT(a.nodes, 0u);
    }
}

TEST(SearchResults, NodeCountSignature)
{
    UINT64 total = 0;
    for (const char* fen : benchPositions) total += searchToDepth(fen, SIGNATURE_DEPTH).nodes;
    EXPECT_EQ(total, SEARCH_NODE_SIGNATURE)
        << "The search's node count changed. If the change of search behaviour is intended, set "
           "SEARCH_NODE_SIGNATURE in tools/support/bench_positions.h to the new total (bench_search --signature).";
}

TEST(SearchResults, DeepNodeCountSignature)
{
    if (!perft::fastBuild) GTEST_SKIP() << "deep searches run in optimised builds only";
    UINT64 total = 0;
    for (const char* fen : benchPositions) total += searchToDepth(fen, DEEP_SIGNATURE_DEPTH).nodes;
    EXPECT_EQ(total, DEEP_SEARCH_NODE_SIGNATURE)
        << "The node count of the deeper searches changed. If the change of search behaviour is intended, set "
           "DEEP_SEARCH_NODE_SIGNATURE in tools/support/bench_positions.h to the new total (bench_search --signature "
        << DEEP_SIGNATURE_DEPTH << ").";
}

TEST(SearchResults, RepetitionReadsNoKeyBelowTheHistory)
{
    // A half-move clock far beyond the stored plies: the repetition walk must
    // stop at the first stored key (ASan catches a read below the array).
    initializeProgramForTests();
    auto thread = std::make_unique<SearchThread>();
    ASSERT_EQ(setupFromFen(thread.get(), "4k3/8/8/8/8/8/8/4K2R w - - 99 200"), 0);
    thread->position.halfMoveClock = 100000;
    EXPECT_FALSE(isRepetition(thread.get(), 0));
    thread->keyHistory[0] = thread->position.hashValue;
    EXPECT_TRUE(isRepetition(thread.get(), 0));
    thread->keyHistory[0] = 0;
    thread->keyHistory[KEY_HISTORY_ROOT - 2] = thread->position.hashValue;  // two plies back: too close
    EXPECT_FALSE(isRepetition(thread.get(), 0));
    thread->keyHistory[KEY_HISTORY_ROOT - 4] = thread->position.hashValue;
    EXPECT_TRUE(isRepetition(thread.get(), 0));
    thread->position.halfMoveClock = 3;  // the capture came after that position
    EXPECT_FALSE(isRepetition(thread.get(), 0));
}

TEST(SearchResults, DrawByRepetitionIsFound)
{
    // White is a queen down and saves the game by perpetual check.
    const search_test::SearchResult r = searchToDepth("6k1/5p1p/6p1/8/8/8/5q2/3Q2K1 w - - 0 1", 9);
    EXPECT_GE(r.score, -100);  // not the -900 of the queen ending
}

TEST(SearchTables, ReductionTableSamples)
{
    initializeProgramForTests();
    struct Row {
        int d;
        int table[6];
        int pv[6];
    } rows[] = {
        {3, {0, 0, 2, 2, 3, 4}, {-1, -1, -1, -1, -1, -1}},
        {10, {2, 2, 3, 4, 5, 7}, {0, 0, 2, 2, 3, 4}},
        {63, {2, 4, 5, 7, 9, 12}, {0, 2, 3, 4, 5, 6}},
    };
    const int columns[6] = {2, 3, 5, 10, 20, 63};
    for (const Row& row : rows)
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(reductionTable[row.d][columns[k]], row.table[k]) << row.d << " " << columns[k];
            if (row.pv[k] >= 0) {
                EXPECT_EQ(reductionTablePv[row.d][columns[k]], row.pv[k]) << row.d << " " << columns[k];
            }
        }
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(reductionTable[0][i] + reductionTable[i][0] + reductionTablePv[0][i] + reductionTablePv[i][0], 0);
        EXPECT_EQ(reductionTable[i][1], 0);
    }
}

}  // namespace

// The check test without making the move agrees with making it: every legal
// move of the perft positions and of the positions one move on (discovered
// checks, en passant, castling and promotions among them).
namespace {
void expectCheckTestsAgree(SearchThread* t, int depth)
{
    saveUndo(t);
    MovePicker picker;
    initSearchPicker(&picker, &t->position, nullptr, t->historyTable, NO_MOVE, perft::inCheck(t->position));
    for (Move move; (move = nextMove(&picker)) != NO_MOVE;) {
        const bool predicted = moveGivesCheck(&t->position, move);
        if (!perft::makeLegal(t, move)) continue;
        ASSERT_EQ(predicted, perft::inCheck(t->position)) << moveText(move);
        if (depth > 1) expectCheckTestsAgree(t, depth - 1);
        unmakeMove(t);
    }
}
}  // namespace

TEST(SearchRules, GivesCheckAgreesWithTheMadeMove)
{
    initializeProgramForTests();
    for (const perft::PerftCase& c : perft::perftCases) {
        perft::ThreadHolder holder;
        ASSERT_TRUE(perft::setup(holder, c.fen));
        expectCheckTestsAgree(holder.get(), 2);
    }
}
