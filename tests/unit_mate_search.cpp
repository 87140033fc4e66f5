// The forced-mate search: a table of mate problems checked against a plain
// brute-force solver, the exact evasion test, the found list, the mate scores
// it reports, the depth bound, stop requests and the table it leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_picker.h"
#include "frontend/search_output.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/mate_search.h"
#include "tests/search_test_support.h"
#include "tools/support/perft.h"

namespace {

using perft::moveText;

// A forced-mate solver that shares nothing with the mate search but the legal
// move list: plain minimax over every legal move, memoised per position.
struct ReferenceSolver {
    std::unique_ptr<SearchThread> thread = std::make_unique<SearchThread>();
    // Per attacker-to-move key: the fewest moves proven to mate (0 = none yet)
    // and the most moves proven not to be enough.
    struct Known {
        int matesIn = 0;
        int failsIn = 0;
    };
    std::unordered_map<UINT64, Known> known;

    bool load(const char* fen)
    {
        std::memset(static_cast<void*>(thread.get()), 0, sizeof(SearchThread));
        known.clear();
        return setupFromFen(thread.get(), fen) == 0;
    }

    // The side that has just moved wins: the side to move is mated now or
    // after every reply within n - 1 more moves.
    bool defenderLost(int n)
    {
        MovePicker replies;
        generateLegalMoves(*thread, replies);
        if (replies.count == 0) return !isNotInCheck(thread->position);
        if (n <= 1) return false;
        for (int i = 0; i < replies.count; ++i) {
            playMove(thread.get(), replies.moves[i]);
            const bool lost = matesWithin(n - 1);
            unmakeMove(thread.get());
            if (!lost) return false;
        }
        return true;
    }

    bool matesWithin(int n)
    {
        const UINT64 key = thread->position.hashValue;
        Known& k = known[key];
        if (k.matesIn != 0 && k.matesIn <= n) return true;
        if (k.failsIn >= n) return false;
        MovePicker moves;
        generateLegalMoves(*thread, moves);
        bool mates = false;
        for (int i = 0; i < moves.count && !mates; ++i) {
            playMove(thread.get(), moves.moves[i]);
            mates = defenderLost(n);
            unmakeMove(thread.get());
        }
        Known& again = known[key];  // the map may have grown meanwhile
        if (mates) again.matesIn = again.matesIn == 0 ? n : std::min(again.matesIn, n);
        else again.failsIn = std::max(again.failsIn, n);
        return mates;
    }

    // The first moves that mate within n moves.
    std::set<std::string> solutions(int n)
    {
        std::set<std::string> result;
        MovePicker moves;
        generateLegalMoves(*thread, moves);
        for (int i = 0; i < moves.count; ++i) {
            playMove(thread.get(), moves.moves[i]);
            if (defenderLost(n)) result.insert(moveText(moves.moves[i]));
            unmakeMove(thread.get());
        }
        return result;
    }

    int shortestMate(int limit)
    {
        for (int n = 1; n <= limit; ++n)
            if (matesWithin(n)) return n;
        return 0;
    }
};

struct MateResult {
    std::vector<Move> found;
    Move bestMove;
    int pvScore;
    PVLine pv;
    UINT64 nodes;
    double millis;
    bool complete;  // every iteration ran to its end
};

// A mate search through the same request interface as the front end.
struct MateRun {
    search_test::SearchSetup setup;

    bool start(const char* fen, int mateIn, int threads = 1, std::int64_t maximumTime = 0)
    {
        initializeProgramForTests();
        if (!setup.load(fen)) return false;
        setup.master->maximumTime = maximumTime;
        setup.request->mode = maximumTime != 0 ? SEARCH_MATE_PROBLEM : SEARCH_MATE;
        setup.request->mateIn = mateIn;
        setNumberOfThreads(threads);
        startSearchThreads(setup.request.get());
        return true;
    }

    MateResult finish(std::chrono::steady_clock::time_point began)
    {
        waitForSearchThreads();
        const SearchThread* main = mainSearchThread();
        MateResult r;
        const MovePicker& found = setup.request->found;
        r.found.assign(found.moves, found.moves + found.count);
        r.bestMove = Move(main->bestMove);
        r.pvScore = main->pvScore;
        r.pv = main->pv;
        r.nodes = setup.request->totalNodes;
        r.millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        r.complete = setup.request->mateComplete != 0;
        return r;
    }
};

MateResult runMate(const char* fen, int mateIn, int threads = 1, std::int64_t maximumTime = 0)
{
    MateRun run;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.start(fen, mateIn, threads, maximumTime)) << fen;
    MateResult r = run.finish(began);
    setNumberOfThreads(1);
    return r;
}

std::set<std::string> foundTexts(const MateResult& r)
{
    std::set<std::string> texts;
    for (Move m : r.found) texts.insert(moveText(m));
    return texts;
}

// Mate distance in moves of a score from the mating side's view.
int mateMoves(int score) { return (MATE_SCORE + 1 - score) / 2; }

class MateSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeProgramForTests(); }
};

struct MateProblem {
    const char* name;
    const char* fen;
    int shortest;                     // moves of the shortest forced mate
    std::set<std::string> solutions;  // every first move of a mate that short
};

// Solutions checked by the reference solver below as well.
const std::vector<MateProblem>& mateProblems()
{
    static const std::vector<MateProblem> problems = {
        {"back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, {"a1a8"}},
        {"scholar's mate, a checking capture",
         "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
         1,
         {"h5f7"}},
        {"fool's mate, Black mates", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2", 1, {"d8h4"}},
        {"under-promotion to a knight", "8/6P1/5K1k/6pp/8/8/8/1B6 w - - 0 1", 1, {"g7g8n"}},
        {"castling", "8/8/8/B7/8/8/1pp1PP2/2k1K2R w K - 0 1", 1, {"e1g1"}},
        {"en passant", "3rkr2/3p4/8/4Pp2/8/1B6/8/4R1K1 w - f6 0 1", 1, {"e5f6"}},
        {"Legal's mate", "rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6", 2, {"c4f7"}},
        {"opera game finish", "4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k - 1 17", 2, {"b3b8"}},
        {"queen sacrifice, rook mates", "r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1", 2, {"d5d8"}},
        {"two bishops against a pawn", "8/8/B7/6p1/1B6/3K4/k7/8 w - - 0 1", 3, {"d3c2"}},
        {"rook, king steps first", "8/8/8/k2K4/8/8/8/3R4 w - - 0 1", 3, {"d5c5"}},
        {"queen and bishop", "3B4/1Q6/8/8/8/8/8/2k3K1 w - - 0 1", 3, {"b7b3"}},
        {"rook and knight against a pawn", "k7/2p5/8/3K3N/8/8/2R5/8 w - - 0 1", 4, {"d5c6"}},
        {"knight first, rook and knight", "1k1K4/1p6/3R4/8/8/8/4N3/8 w - - 0 1", 4, {"e2d4"}},
        {"rook cuts the king off", "8/7R/8/8/K7/8/k7/8 w - - 0 1", 4, {"h7b7"}},
        {"rook, three solutions", "8/8/8/8/2K5/7R/k7/8 w - - 0 1", 4, {"c4c3", "h3b3", "h3h2"}},
        {"queen, five moves", "8/6Q1/8/8/5K2/8/8/1k6 w - - 0 1", 5, {"g7g2"}},
        {"queen, five moves, Black", "1K6/8/8/5k2/8/8/6q1/8 b - - 0 1", 5, {"g2g7"}},
        {"rook, five moves", "5R2/8/8/K7/8/k7/8/8 w - - 0 1", 5, {"f8b8"}},
        {"rook in the corner, two solutions", "k3K2R/8/8/8/8/8/8/8 w - - 0 1", 5, {"e8d7", "h8h7"}},
    };
    return problems;
}

TEST_F(MateSearch, ReferenceSolverConfirmsTheTable)
{
    for (const MateProblem& p : mateProblems()) {
        ReferenceSolver solver;
        ASSERT_TRUE(solver.load(p.fen)) << p.name;
        EXPECT_EQ(solver.shortestMate(p.shortest), p.shortest) << p.name;
        EXPECT_EQ(solver.solutions(p.shortest), p.solutions) << p.name;
    }
}

// "go mate N" with N the shortest mate finds exactly the solutions; with one
// move less it finds nothing; with more it still finds only mating moves.
TEST_F(MateSearch, MateProblemTable)
{
    std::printf("%-36s %2s %10s %8s\n", "problem", "N", "nodes", "ms");
    for (const MateProblem& p : mateProblems()) {
        const MateResult r = runMate(p.fen, p.shortest);
        std::printf("%-36s %2d %10llu %8.1f\n", p.name, p.shortest, (unsigned long long)r.nodes, r.millis);
        EXPECT_EQ(foundTexts(r), p.solutions) << p.name;
        EXPECT_EQ(r.found.size(), p.solutions.size()) << p.name << ": a move listed twice";
        EXPECT_EQ(p.solutions.count(moveText(r.bestMove)), 1u) << p.name << " best " << moveText(r.bestMove);
        EXPECT_EQ(mateMoves(getMoveScore(r.bestMove)), p.shortest) << p.name;
        EXPECT_EQ(mateMoves(r.pvScore), p.shortest) << p.name;
        ASSERT_GT(r.pv.length, 0) << p.name;
        EXPECT_EQ(p.solutions.count(moveText(r.pv.moves[0])), 1u) << p.name;
        for (Move m : r.found) EXPECT_EQ(mateMoves(getMoveScore(m)), p.shortest) << p.name << " " << moveText(m);

        if (p.shortest > 1) {
            const MateResult none = runMate(p.fen, p.shortest - 1);
            EXPECT_TRUE(none.found.empty()) << p.name;
            EXPECT_EQ(toPackedMove(none.bestMove), toPackedMove(NO_MOVE)) << p.name;
        }
    }
}

// Asked for more moves than needed: every shortest solution is found once,
// and every move found really mates within the asked number of moves.
TEST_F(MateSearch, ShorterMateThanAsked)
{
    for (const MateProblem& p : mateProblems()) {
        if (p.shortest > 2) continue;
        ReferenceSolver solver;
        ASSERT_TRUE(solver.load(p.fen));
        // The reference solver is slow on full boards: one extra move there.
        const Position& root = solver.thread->position;
        const int asked = p.shortest + (root.pieceCount[WHITE] + root.pieceCount[BLACK] <= 12 ? 2 : 1);
        const MateResult r = runMate(p.fen, asked);
        const std::set<std::string> mating = solver.solutions(asked);
        const std::set<std::string> found = foundTexts(r);
        EXPECT_EQ(found.size(), r.found.size()) << p.name << ": a move listed twice";
        for (const std::string& s : p.solutions) EXPECT_EQ(found.count(s), 1u) << p.name << " misses " << s;
        for (const std::string& s : found) EXPECT_EQ(mating.count(s), 1u) << p.name << " " << s << " does not mate";
        EXPECT_EQ(mating.count(moveText(r.bestMove)), 1u) << p.name;
        EXPECT_LE(mateMoves(getMoveScore(r.bestMove)), asked) << p.name;
        // A solution of the shortest mate keeps the score of that mate.
        for (Move m : r.found)
            if (p.solutions.count(moveText(m))) {
                EXPECT_EQ(mateMoves(getMoveScore(m)), p.shortest) << p.name;
            }
    }
}

// Starting points for random games that run into checks, mates and
// promotions (under-promotions and en passant among them).
const char* const playoutStarts[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/PPP4k/8/8/8/8/4Kppp/8 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "4k3/1P6/8/2pP4/8/8/6p1/R3K2R w KQ c6 0 1",
    "6k1/5ppp/8/8/8/8/1q3PPP/R2R2K1 w - - 0 1",
    "7k/8/8/8/8/8/6p1/1RQ1K3 w - - 0 1",
    "8/8/3k4/8/8/2b5/8/1QR1K2N w - - 0 1",
};

// Plays random legal moves from a start; calls visit(thread) at every position.
template <typename Visit> void playRandomGames(unsigned seed, int games, int plies, Visit visit)
{
    std::mt19937 random(seed);
    auto holder = std::make_unique<SearchThread>();
    SearchThread* t = holder.get();
    for (int g = 0; g < games; ++g) {
        const char* fen = playoutStarts[g % std::size(playoutStarts)];
        std::memset(static_cast<void*>(t), 0, sizeof(SearchThread));
        ASSERT_EQ(setupFromFen(t, fen), 0) << fen;
        for (int ply = 0; ply < plies; ++ply) {
            visit(t);
            MovePicker legal;
            generateLegalMoves(*t, legal);
            if (legal.count == 0) break;
            playMove(t, legal.moves[random() % unsigned(legal.count)]);
            const Position after = t->position;
            setupFromPosition(t, &after);  // back to ply 0: games outrun the ply records
        }
    }
}

TEST_F(MateSearch, EvasionTestAgreesWithLegalMoves)
{
    int checks = 0, mates = 0;
    playRandomGames(7, 400, 120, [&](SearchThread* t) {
        if (isNotInCheck(t->position)) return;
        MovePicker legal;
        generateLegalMoves(*t, legal);
        ++checks;
        if (legal.count == 0) ++mates;
        char fen[160];
        writeFen(&t->position, fen);
        EXPECT_EQ(hasEvasion(t->position), legal.count > 0) << fen;
    });
    EXPECT_GT(checks, 1000);
    EXPECT_GT(mates, 10);

    // The pawn that has just checked by a double step can only be taken en
    // passant; without the en-passant square the same position is mate.
    const struct {
        const char* fen;
        bool evasion;
    } cases[] = {
        {"7k/8/p7/Pp6/K1p5/8/2n5/8 w - b6 0 2", true},
        {"7k/8/p7/Pp6/K1p5/8/2n5/8 w - - 0 2", false},
        // A pinned bishop may not block the rook's check; unpinned it may.
        {"q1k5/8/8/8/4B3/4n3/7P/r6K w - - 0 1", false},
        {"2k5/q7/8/8/4B3/4n3/7P/r6K w - - 0 1", true},
    };
    auto t = std::make_unique<SearchThread>();
    for (const auto& c : cases) {
        ASSERT_EQ(setupFromFen(t.get(), c.fen), 0) << c.fen;
        MovePicker legal;
        generateLegalMoves(*t, legal);
        EXPECT_EQ(legal.count > 0, c.evasion) << c.fen << " (reference)";
        EXPECT_EQ(hasEvasion(t->position), c.evasion) << c.fen;
    }
}

// On random positions the moves that mate within one and two moves are
// exactly those of the reference solver.
TEST_F(MateSearch, RandomPositionsAgreeWithReference)
{
    int compared = 0, withMate = 0, positions = 0;
    playRandomGames(11, 70, 24, [&](SearchThread* t) {
        if (++positions % 3 != 0) return;
        char fen[160];
        writeFen(&t->position, fen);
        ReferenceSolver solver;
        ASSERT_TRUE(solver.load(fen)) << fen;
        for (int n = 1; n <= 2; ++n) {
            const std::set<std::string> expected = solver.solutions(n);
            const MateResult r = runMate(fen, n);
            EXPECT_EQ(foundTexts(r), expected) << fen << " mate in " << n;
            EXPECT_EQ(r.found.size(), expected.size()) << fen;
            ++compared;
            if (!expected.empty()) ++withMate;
        }
    });
    EXPECT_GT(compared, 300);
    EXPECT_GT(withMate, 25);
}

// The score a search leaves for its line is a mate only where the reference
// solver finds that mate: on the last ply a side in check whose legal moves
// give no check is not mated. Mates of the attacker are found, and a side
// that is really mated is still reported so.
TEST_F(MateSearch, OnlyRealMatesGetMateScores)
{
    const struct {
        const char* fen;
        int mateIn;
        int pvScore;
    } cases[] = {
        // No Black move is answered by a mate, nor White's by one.
        {"8/8/8/4Q3/8/6K1/3rk3/8 b - - 0 1", 2, 0},
        {"8/8/1R6/8/6k1/8/8/1K2q3 w - - 0 1", 2, 0},
        {"8/8/7k/8/8/1R3Q2/8/4K1r1 w - - 0 1", 2, 0},
        {"8/1P1k4/8/2pP4/8/8/7R/R3K1q1 w Q - 0 1", 2, 0},
        // Every White move allows Qxg2 mate: mated in one move.
        {"b3k3/1q6/8/8/8/8/6PP/7K w - - 0 1", 2, 2 - MATE_SCORE},
        {"b3k3/1q6/8/8/8/8/6PP/7K w - - 0 1", 3, 2 - MATE_SCORE},
    };
    for (const auto& c : cases) {
        const MateResult r = runMate(c.fen, c.mateIn);
        EXPECT_TRUE(r.found.empty()) << c.fen;
        EXPECT_EQ(r.pvScore, c.pvScore) << c.fen << " mate in " << c.mateIn;
    }

    int mates = 0, positions = 0;
    playRandomGames(23, 60, 30, [&](SearchThread* t) {
        if (++positions % 4 != 0) return;
        char fen[160];
        writeFen(&t->position, fen);
        for (int n = 1; n <= 3; ++n) {
            const MateResult r = runMate(fen, n);
            if (r.pvScore >= -MATE_TEXT_THRESHOLD && r.pvScore <= MATE_TEXT_THRESHOLD) continue;
            ReferenceSolver solver;
            ASSERT_TRUE(solver.load(fen)) << fen;
            if (r.pvScore > 0) {
                ++mates;
                EXPECT_TRUE(solver.matesWithin(mateMoves(r.pvScore))) << fen << " score " << r.pvScore;
            } else {
                // Mated within n moves; defenderLost also counts the move that led here.
                EXPECT_TRUE(solver.defenderLost((r.pvScore + MATE_SCORE) / 2 + 1)) << fen << " score " << r.pvScore;
            }
        }
    });
    EXPECT_GT(mates, 100);
}

// A mate in 1 asked for mate in 3 stays one entry, scored as the mate in 1
// (the checking capture even comes twice from the last-ply picker).
TEST_F(MateSearch, FoundListHoldsEachMoveOnce)
{
    const MateResult r = runMate("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 3);
    ASSERT_EQ(r.found.size(), 1u);
    EXPECT_EQ(moveText(r.found[0]), "h5f7");
    EXPECT_EQ(getMoveScore(r.found[0]), MATE_SCORE - 1);
}

// No request writes beyond the last ply record: "mate 40" runs 32 iterations,
// the last of 63 plies, and no node lies deeper than ply 63.
TEST_F(MateSearch, LongRequestsAreBounded)
{
    for (const char* fen : {"k7/8/1K6/8/8/8/8/8 w - - 0 1", "k7/8/1K6/8/8/8/8/7R w - - 0 1"}) {
        const MateResult r = runMate(fen, 40);
        const SearchThread* main = mainSearchThread();
        EXPECT_EQ(main->iterationDepth, 2 * MAX_MATE_MOVES - 1) << fen;
        EXPECT_LE(main->selDepth, 2 * MAX_MATE_MOVES) << fen;
        EXPECT_LE(main->pv.length, PV_MAX) << fen;
        const std::set<std::string> found = foundTexts(r);
        EXPECT_EQ(found.size(), r.found.size()) << fen;
        if (std::string(fen).find('R') != std::string::npos) {
            EXPECT_EQ(found.count("h1h8"), 1u);
        } else {
            EXPECT_TRUE(found.empty());
        }
    }
    // Nothing asked, nothing searched; a root without moves finds nothing.
    EXPECT_TRUE(runMate("k7/8/1K6/8/8/8/8/7R w - - 0 1", 0).found.empty());
    EXPECT_TRUE(runMate("k7/8/1K6/8/8/8/8/7R w - - 0 1", -5).found.empty());
    EXPECT_TRUE(runMate("R6k/6pp/8/8/8/8/8/K7 b - - 0 1", 2).found.empty());
    EXPECT_TRUE(runMate("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 2).found.empty());
}

// A stop request ends the search within a node poll: with nothing found it
// has no move; with a mate found it keeps the shortest and its line.
TEST_F(MateSearch, StopFromAnotherThreadEndsTheSearch)
{
    const struct {
        const char* fen;
        const char* best;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7"},
    };
    for (const auto& c : cases) {
        MateRun run;
        ASSERT_TRUE(run.start(c.fen, 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_NE(loadRelaxed(mainSearchThread()->state), THREAD_FINISHED) << c.fen << ": ended by itself";
        const auto stopped = std::chrono::steady_clock::now();
        stopSearch();
        const MateResult r = run.finish(stopped);
        EXPECT_LT(r.millis, 2000.0) << c.fen;
        if (c.best == nullptr) {
            EXPECT_TRUE(r.found.empty());
            EXPECT_EQ(toPackedMove(r.bestMove), toPackedMove(NO_MOVE));
        } else {
            EXPECT_EQ(moveText(r.bestMove), c.best);
            EXPECT_EQ(getMoveScore(r.bestMove), MATE_SCORE - 1);
            EXPECT_EQ(r.pvScore, MATE_SCORE - 1);
            ASSERT_GT(r.pv.length, 0);
            EXPECT_EQ(moveText(r.pv.moves[0]), c.best);
            EXPECT_EQ(foundTexts(r).count(c.best), 1u);
        }
    }
}

// A time limit (a test suite's minute, or the clock of "go mate") ends the search
// at a node poll, as incomplete. Within the limit it changes nothing: the
// same mates, line and nodes as without one.
TEST_F(MateSearch, TimeLimitEndsTheSearchAndChangesNothingWithin)
{
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4"}) {
        MateRun run;
        ASSERT_TRUE(run.start(fen, 10, 1, 100));
        const auto began = std::chrono::steady_clock::now();
        // A search that outlives its limit is stopped after a while, so that
        // it fails the test rather than hanging it.
        while (loadRelaxed(mainSearchThread()->state) != THREAD_FINISHED &&
               std::chrono::steady_clock::now() - began < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopSearch();
        const MateResult r = run.finish(began);
        EXPECT_LT(r.millis, 2000.0) << fen;
        EXPECT_FALSE(r.complete) << fen;
    }
    for (const MateProblem& p : mateProblems()) {
        const MateResult free = runMate(p.fen, p.shortest + 1);
        const MateResult limited = runMate(p.fen, p.shortest + 1, 1, 60000);
        EXPECT_TRUE(free.complete) << p.name;
        EXPECT_TRUE(limited.complete) << p.name;
        EXPECT_EQ(limited.nodes, free.nodes) << p.name;
        EXPECT_EQ(limited.found, free.found) << p.name;
        EXPECT_EQ(limited.bestMove, free.bestMove) << p.name;
        EXPECT_EQ(limited.pvScore, free.pvScore) << p.name;
        ASSERT_EQ(limited.pv.length, free.pv.length) << p.name;
        for (int i = 0; i < free.pv.length; ++i) EXPECT_EQ(limited.pv.moves[i], free.pv.moves[i]) << p.name;
    }
}

// The search leaves no entry behind: its "no mate" bounds would give a
// normal search false cutoffs.
TEST_F(MateSearch, TableIsEmptyAfterwards)
{
    runMate("rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6", 3);
    const TranspositionTable& table = mainTranspositionTable;
    UINT64 filled = 0;
    for (UINT64 i = 0; i < table.allocatedEntries; ++i)
        if (table.entries[i].keyCheck.load() != 0 || table.entries[i].data.load() != EMPTY_HASH_DATA) ++filled;
    EXPECT_EQ(filled, 0u);
}

// Four threads: slot 0 alone searches, and the answer is the one-thread answer.
TEST_F(MateSearch, FourThreadsSearchOnSlotZeroOnly)
{
    const char* fen = "1k1K4/1p6/3R4/8/8/8/4N3/8 w - - 0 1";
    const MateResult one = runMate(fen, 4);
    const MateResult four = runMate(fen, 4, 4);
    EXPECT_EQ(foundTexts(four), foundTexts(one));
    EXPECT_EQ(four.found.size(), one.found.size());
    EXPECT_EQ(four.nodes, one.nodes);
    for (int i = 1; i < MAX_THREADS; ++i) EXPECT_EQ(searchThreads[i].nodeCount, 0u) << i;
}

}  // namespace
