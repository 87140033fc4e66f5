// The forced-mate search: a table of mate problems checked against a plain
// brute-force solver, the exact evasion test, the found list, the depth bound,
// stop requests and the table it leaves behind.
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

namespace {

std::string moveText(Move move)
{
    char text[8];
    formatMove(move, text);
    return text;
}

std::set<std::string> moveTexts(const MovePicker& list)
{
    std::set<std::string> texts;
    for (int i = 0; i < list.count; ++i) texts.insert(moveText(list.moves[i]));
    return texts;
}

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
        if (mates)
            again.matesIn = again.matesIn == 0 ? n : std::min(again.matesIn, n);
        else
            again.failsIn = std::max(again.failsIn, n);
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
};

// A mate search through the same request interface as the front end.
struct MateRun {
    search_test::SearchSetup setup;

    bool start(const char* fen, int mateIn, int threads = 1)
    {
        search_test::initializeOnce();
        if (!setup.load(fen)) return false;
        setup.request->mode = SEARCH_MATE;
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
        return r;
    }
};

MateResult runMate(const char* fen, int mateIn, int threads = 1)
{
    MateRun run;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.start(fen, mateIn, threads)) << fen;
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
    static void SetUpTestSuite() { search_test::initializeOnce(); }
};

struct MateProblem {
    const char* name;
    const char* fen;
    int shortest;                      // moves of the shortest forced mate
    std::set<std::string> solutions;   // every first move of a mate that short
};

// Solutions checked by the reference solver below as well.
const std::vector<MateProblem>& mateProblems()
{
    static const std::vector<MateProblem> problems = {
        {"back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, {"a1a8"}},
        {"scholar's mate, a checking capture", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, {"h5f7"}},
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
            if (p.solutions.count(moveText(m))) EXPECT_EQ(mateMoves(getMoveScore(m)), p.shortest) << p.name;
    }
}

// Explores a position with the reference solver (run by hand with
// --gtest_also_run_disabled_tests and MATE_FEN / MATE_LIMIT set).
TEST_F(MateSearch, DISABLED_ExplorePosition)
{
    const char* fen = std::getenv("MATE_FEN");
    const char* limitText = std::getenv("MATE_LIMIT");
    if (fen == nullptr) GTEST_SKIP();
    const int limit = limitText ? std::atoi(limitText) : 3;
    ReferenceSolver solver;
    ASSERT_TRUE(solver.load(fen));
    const auto began = std::chrono::steady_clock::now();
    const int shortest = solver.shortestMate(limit);
    std::string line;
    for (const std::string& s : solver.solutions(shortest > 0 ? shortest : 1)) line += s + " ";
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    std::printf("%s\n  shortest mate %d, solutions: %s (%.0f ms)\n", fen, shortest, line.c_str(), ms);
    if (shortest > 0) {
        const MateResult r = runMate(fen, shortest);
        std::printf("  mate search: %s nodes %llu %.0f ms\n", moveText(r.bestMove).c_str(),
                    (unsigned long long)r.nodes, r.millis);
    }
}

}  // namespace

namespace {

// Samples random positions of a few men and prints those whose shortest mate
// has the asked length (run by hand, MATE_SAMPLE = "QR" men of White, MATE_LIMIT).
TEST_F(MateSearch, DISABLED_SamplePositions)
{
    const char* men = std::getenv("MATE_SAMPLE");
    const int limit = std::getenv("MATE_LIMIT") ? std::atoi(std::getenv("MATE_LIMIT")) : 4;
    if (men == nullptr) GTEST_SKIP();
    std::mt19937 random(12345);
    int printed = 0;
    for (int attempt = 0; attempt < 20000 && printed < 12; ++attempt) {
        char board[64];
        std::memset(board, 0, sizeof board);
        const std::string pieces = std::string("Kk") + men;
        bool ok = true;
        for (char p : pieces) {
            int s, tries = 0;
            do s = int(random() % 64); while (board[s] && ++tries < 100);
            if ((p == 'P' || p == 'p') && (s < 8 || s >= 56)) ok = false;
            board[s] = p;
        }
        if (!ok) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = board[rank * 8 + file];
                if (!c) { ++empty; continue; }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (rank) fen += '/';
        }
        fen += " w - - 0 1";
        ReferenceSolver solver;
        if (!solver.load(fen.c_str())) continue;
        if (solver.shortestMate(limit - 1) != 0) continue;
        if (solver.shortestMate(limit) != limit) continue;
        std::string line;
        for (const std::string& s : solver.solutions(limit)) line += s + " ";
        std::printf("{\"%s\", %d, \"%s\"},\n", fen.c_str(), limit, line.c_str());
        ++printed;
    }
}

}  // namespace
