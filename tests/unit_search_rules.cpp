// The rules of single search nodes, called directly on a hand-set thread:
// table cutoffs, the null move and its verification, the evasion extension,
// and the quiescence search's stand pat, delta pruning and quiet checks. A
// node's decisions show in what it returns and in the depth of the table
// entries its searches leave behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "frontend/search_output.h"
#include "search/evaluation.h"
#include "search/hash.h"
#include "search/search.h"
#include "tests/search_test_support.h"

namespace {

void keepPv(int, SearchThread*) {}

// A search thread of its own (table, caches, histories), set to search the
// node at ply 1 after a root move.
struct Node {
    std::unique_ptr<SearchThread> thread = std::make_unique<SearchThread>();
    std::unique_ptr<HistoryTable> scores = std::make_unique<HistoryTable>();
    std::unique_ptr<HistoryTable> tried = std::make_unique<HistoryTable>();
    std::unique_ptr<HistoryTable> success = std::make_unique<HistoryTable>();
    std::unique_ptr<PawnHashTable> pawns = std::make_unique<PawnHashTable>();
    std::unique_ptr<KingShelterCache> shelter = std::make_unique<KingShelterCache>();
    TranspositionTable table{};

    Node()
    {
        initializeProgramForTests();
        resetTranspositionTable(&table);
        allocateTranspositionTable(&table, 16);
    }
    ~Node()
    {
        std::free(table.entries);
        resetTranspositionTable(&table);
    }

    // The position is that of the node; a root move (a real one) is taken as
    // made before it, and the side to move's check flag set from the board.
    void load(const char* fen)
    {
        ASSERT_EQ(setupFromFen(thread.get(), fen), 0) << fen;
        SearchThread* t = thread.get();
        clearTranspositionTable(&table);
        clearPawnHashTable(pawns.get());
        clearKingShelterCache(shelter.get());
        t->transpositionTable = &table;
        t->pawnHashTable = pawns.get();
        t->kingShelterCache = shelter.get();
        t->historyTable = scores.get();
        t->historyTried = tried.get();
        t->historySuccess = success.get();
        clearHistory(t);
        for (auto& c : tried->counters) c = 1;
        for (auto& c : success->counters) c = 1;
        t->eventHandler = keepPv;
        t->state = THREAD_RUNNING;
        t->iterationDepth = 5;
        t->bestMove = int(NO_MOVE);
        t->ply = 1;
        t->plyRecords[0].moveMade = int(composeMove(H2, H3, 0));
        t->plyRecords[0].capturedPiece = NO_PIECE;
        t->plyRecords[0].givesCheck = isNotInCheck(t->position) ? 0 : 1;
    }

    int search(int alpha, int beta, int depth, bool pvNode, int excludedMove = int(NO_MOVE))
    {
        PVLine pv;
        pv.length = 0;
        return ::search(thread.get(), alpha, beta, 1, depth, pvNode, false, &pv, excludedMove);
    }
    int quiesce(int alpha, int beta, int qdepth, bool pvNode)
    {
        PVLine pv;
        pv.length = 0;
        return ::quiesce(thread.get(), alpha, beta, 1, qdepth, pvNode, &pv);
    }
    int staticEval()
    {
        thread->plyRecords[1].staticEvalValid = 0;
        return cachedStaticEval(thread.get(), 1);
    }

    // The depth byte of the table entry of a key; -1 when there is none.
    int entryDepthOf(UINT64 key)
    {
        UINT64 data;
        if (ttProbeEntry(&table, key, &data) == nullptr) return -1;
        return int(std::int8_t(dataDepth(data)));
    }
    UINT64 key() const { return thread->position.hashValue; }
    // The key of the position with the other side to move (after a null move).
    UINT64 nullMoveKey()
    {
        makeMove(thread.get(), NULL_MOVE);
        const UINT64 k = thread->position.hashValue;
        unmakeMove(thread.get());
        return k;
    }
    void store(int score, int depthByte, int bound, Move move = NO_MOVE)
    {
        ttStore(&table, key(), scoreToTable(score, 1), depthByte, int(move), bound);
    }
};

// --- table cutoffs -----------------------------------------------------------

TEST(SearchNodeRules, TableCutoffs)
{
    // A quiet position whose true value is near 0, so that a score read from
    // the table is told apart from a searched one.
    const char* fen = "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1";
    const struct {
        const char* name;
        int score, depthByte, bound;
        int alpha, beta, depth;
        bool pvNode;
        int excluded;
        bool cut;
        int expected;
    } cases[] = {
        {"exact", 777, 5, BOUND_EXACT, -50, 50, 4, false, int(NO_MOVE), true, 777},
        {"exact, depth one ply too low", 777, 5, BOUND_EXACT, -50, 50, 6, false, int(NO_MOVE), false, 0},
        {"exact in a PV node", 777, 20, BOUND_EXACT, -50, 50, 4, true, int(NO_MOVE), false, 0},
        {"exact in an internal search", 777, 20, BOUND_EXACT, -50, 50, 4, false, 0, false, 0},
        {"upper bound at or below alpha", -400, 5, BOUND_UPPER, -300, -299, 4, false, int(NO_MOVE), true, -400},
        {"upper bound above alpha", -400, 5, BOUND_UPPER, -500, -499, 4, false, int(NO_MOVE), false, 0},
        {"upper bound, mated score", -29950, 5, BOUND_UPPER, -300, -299, 4, false, int(NO_MOVE), true, -300},
        {"upper bound, -29899", -29899, 5, BOUND_UPPER, -300, -299, 4, false, int(NO_MOVE), true, -29899},
        {"lower bound at or above beta", 400, 5, BOUND_LOWER, 299, 300, 4, false, int(NO_MOVE), true, 400},
        {"lower bound below beta", 400, 5, BOUND_LOWER, 499, 500, 4, false, int(NO_MOVE), false, 0},
        {"lower bound, mate score", 29950, 5, BOUND_LOWER, 299, 300, 4, false, int(NO_MOVE), true, 300},
        {"lower bound, 29899", 29899, 5, BOUND_LOWER, 299, 300, 4, false, int(NO_MOVE), true, 29899},
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.load(fen);
        node.store(c.score, c.depthByte, c.bound);
        const int v = node.search(c.alpha, c.beta, c.depth, c.pvNode, c.excluded);
        if (c.cut) {
            EXPECT_EQ(v, c.expected);
        } else {
            EXPECT_NE(v, c.score);
            EXPECT_GT(v, -200);
            EXPECT_LT(v, 200);
        }
    }
}

// --- razoring -------------------------------------------------------------------

TEST(SearchNodeRules, Razoring)
{
    // A node whose evaluation lies more than the margin of its depth below
    // alpha returns the quiescence score at once, without a table entry; one
    // that lies within the margin is searched and stored.
    const char* quiet = "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1";
    const struct {
        const char* name;
        const char* fen;
        int depth;
        int alphaAboveEval;
        bool razored;
    } cases[] = {
        {"1 ply, margin 200", quiet, 2, 201, true},
        {"1 ply, within the margin", quiet, 3, 200, false},
        {"2 plies, margin 225", quiet, 4, 226, true},
        {"2 plies, within the margin", quiet, 5, 225, false},
        {"3 plies, margin 250", quiet, 6, 251, true},
        {"3 plies, within the margin", quiet, 7, 250, false},
        {"4 plies", quiet, 8, 2000, false},
        {"pawn on the seventh rank", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 4, 1500, false},
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.load(c.fen);
        const int alpha = node.staticEval() + c.alphaAboveEval;
        node.search(alpha, alpha + 1, c.depth, false);
        EXPECT_EQ(node.entryDepthOf(node.key()) < 0, c.razored);
    }
    // Never after a null move, in a PV node or with a table move.
    node.load(quiet);
    node.thread->plyRecords[0].moveMade = 0;
    int alpha = node.staticEval() + 500;
    node.search(alpha, alpha + 1, 4, false);
    EXPECT_GE(node.entryDepthOf(node.key()), 0);
    node.load(quiet);
    alpha = node.staticEval() + 500;
    node.search(alpha, alpha + 1, 4, true);
    EXPECT_GE(node.entryDepthOf(node.key()), 0);
    node.load(quiet);
    node.store(0, 1, BOUND_EXACT, composeMove(A2, A3, 0));
    alpha = node.staticEval() + 500;
    node.search(alpha, alpha + 1, 4, false);
    EXPECT_GE(node.entryDepthOf(node.key()), 3);
}

// --- null move -----------------------------------------------------------------

TEST(SearchNodeRules, NullMoveDepthAndVerification)
{
    // White far ahead with pieces that move freely; a null window far below
    // the evaluation (unless the case moves it up). The null move's search
    // leaves its entry at the key with black to move (plies + 3); the
    // verification search its own at the node's key, which the node then
    // leaves without a store of its own.
    const char* fen = "4k3/8/8/8/3Q4/8/PPP5/4K2R w - - 0 1";
    const struct {
        int depth;
        int betaBelowEval;  // beta = eval - this
        int nullEntry;      // depth byte of the null move's child
        int nodeEntry;      // depth byte at the node's key
    } cases[] = {
        {4, 500, -1, -1},                   // null search at depth -2: quiescence, no entry
        {6, 500, -1, -1},                   // depth 0
        {8, 500, 4, -1},                    // depth 2, no verification below 12
        {10, 500, 4, -1},                   // 10 - 6 - 2 = 2
        {12, 500, 5, 4},                    // 12 - 6 - 2 = 4; verified at 12 - 10 = 2
        {14, 500, 5, 5},                    // more than a pawn above beta: 14 - 8 - 2 = 4; verified at 4
        {14, 113, 5, 5},  {14, 112, 6, 5},  // exactly a pawn: 14 - 6 - 2 = 6
        {16, 500, 5, 6},                    // 16 - 8 - 4 = 4; verified at 6
        {16, 112, 6, 6},                    // 16 - 6 - 4 = 6
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", beta " + std::to_string(c.betaBelowEval) +
                     " below the evaluation");
        node.load(fen);
        const int beta = node.staticEval() - c.betaBelowEval;
        const int v = node.search(beta - 1, beta, c.depth, false);
        EXPECT_GE(v, beta);
        EXPECT_EQ(node.entryDepthOf(node.nullMoveKey()), c.nullEntry);
        EXPECT_EQ(node.entryDepthOf(node.key()), c.nodeEntry);
    }
}

TEST(SearchNodeRules, NoNullMoveWithoutPiecesMobilityOrInPvAndCheck)
{
    const struct {
        const char* name;
        const char* fen;
        bool pvNode;
    } cases[] = {
        {"king and pawns only", "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", false},
        {"five safe target squares", "4k3/8/8/8/8/8/7P/1N2K2R w - - 0 1", false},
        {"in check", "4k3/8/8/8/3Q4/8/PPP1r3/4K2R w - - 0 1", false},
        {"principal variation", "4k3/8/8/8/3Q4/8/PPP5/4K2R w - - 0 1", true},
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.load(c.fen);
        const int beta = node.staticEval() - 500;
        node.search(beta - 1, beta, 8, c.pvNode);
        EXPECT_EQ(node.entryDepthOf(node.nullMoveKey()), -1);
    }
    // The same men with one more safe square for the rook: the null move runs.
    node.load("4k3/8/8/8/8/8/7P/1N1K3R w - - 0 1");
    const int beta = node.staticEval() - 500;
    node.search(beta - 1, beta, 8, false);
    EXPECT_EQ(node.entryDepthOf(node.nullMoveKey()), 4);
}

// --- history pruning ---------------------------------------------------------------

// The depth byte of the child's entry after the node's search of one move.
int childEntryAfter(Node& node, Move move)
{
    makeMove(node.thread.get(), move);
    const UINT64 child = node.thread->position.hashValue;
    unmakeMove(node.thread.get());
    return node.entryDepthOf(child);
}

// Which moves of the node were searched: those whose child left an entry.
struct Searched {
    int exempt = 0;     // checks, castlings, passed-pawn pushes searched
    int exemptAll = 0;  // of how many
    int others = 0;     // other quiet moves searched
    int othersAll = 0;
};

Searched searchedMoves(Node& node, bool (*exempt)(const char*))
{
    MovePicker list;
    generateLegalMoves(*node.thread, list);
    Searched result;
    for (int i = 0; i < list.count; ++i) {
        char text[MOVE_TEXT_SIZE];
        const Move m = list.moves[i];
        formatMove(m, text);
        const bool searched = childEntryAfter(node, m) >= 0;
        if (exempt(text)) {
            ++result.exemptAll;
            result.exempt += searched;
        } else {
            ++result.othersAll;
            result.others += searched;
        }
    }
    return result;
}

TEST(SearchNodeRules, HistoryPruning)
{
    // White to move with quiet checks (the knight to d6 and g7), both
    // castlings and two passed pawns; every success rate set by hand.
    const char* fen = "4k3/8/8/5N2/8/8/P6P/R3K2R w KQ - 0 1";
    const auto exempt = [](const char* m) {
        const std::string move(m);
        return move == "f5d6" || move == "f5g7" || move == "e1g1" || move == "e1c1" ||
               (move[0] == 'a' && move[1] == '2') || (move[0] == 'h' && move[1] == '2');
    };
    const struct {
        int depth;
        int success, tried;  // every move's counts
        bool pruned;
    } cases[] = {
        {4, 59, 100, true},  // 1 ply rounded up: 2 quiet moves first; limit 60
        {4, 60, 100, false},
        {6, 29, 100, true},  // 3 plies, rounded up to 4 moves; limit 60 / 2
        {6, 30, 100, false},
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", rate " + std::to_string(c.success));
        node.load(fen);
        for (auto& count : node.success->counters) count = std::uint16_t(c.success);
        for (auto& count : node.tried->counters) count = std::uint16_t(c.tried);
        // Too high for the null move, too low for razoring, and out of reach.
        const int beta = node.staticEval() + 100;
        ASSERT_LT(node.search(beta - 1, beta, c.depth, false), beta);
        const Searched s = searchedMoves(node, exempt);
        const int plies = c.depth / 2;
        if (c.pruned) {
            EXPECT_EQ(s.exempt, s.exemptAll);
            EXPECT_EQ(s.others, plies + (plies & 1));
        } else if (c.depth < 6) {
            EXPECT_EQ(s.exempt, s.exemptAll);
            EXPECT_EQ(s.others, s.othersAll);
        } else {
            // From depth 6 the late moves are also reduced, some of them into
            // the quiescence search, which leaves no entry.
            EXPECT_GT(s.others, plies + (plies & 1));
        }
    }
    // In a principal-variation node nothing is pruned.
    node.load(fen);
    for (auto& count : node.success->counters) count = 1;
    for (auto& count : node.tried->counters) count = 1000;
    node.search(-MATE_SCORE, MATE_SCORE, 4, true);
    const Searched s = searchedMoves(node, exempt);
    EXPECT_EQ(s.others, s.othersAll);
}

TEST(SearchNodeRules, HistoryScoresOfQuietMoves)
{
    // Every history score starts at 1000. A quiet move that does not raise
    // the best score loses depth/256 of it at once; the best move gains
    // depth/256 of the distance to 16384; the first move searched keeps it.
    const char* fen = "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1";
    Node node;
    for (const int depth : {2, 3}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        node.load(fen);
        for (auto& score : node.scores->counters) score = 1000;
        node.search(-MATE_SCORE, MATE_SCORE, depth, true);
        const int lowered = 1000 - depth * 1000 / 256, raised = 1000 + depth * (16384 - 1000) / 256;
        MovePicker list;
        generateLegalMoves(*node.thread, list);
        int loweredCount = 0, raisedCount = 0;
        for (int i = 0; i < list.count; ++i) {
            const int score = node.scores->counters[historyIndex(list.moves[i], &node.thread->position)];
            EXPECT_TRUE(score == lowered || score == raised || score == 1000) << score;
            loweredCount += score == lowered;
            raisedCount += score == raised;
        }
        EXPECT_GT(loweredCount, list.count / 2);
        EXPECT_EQ(raisedCount, 1);
    }
}

// --- extensions ------------------------------------------------------------------

TEST(SearchNodeRules, EvasionExtensions)
{
    const struct {
        const char* name;
        const char* fen;
        Move evasion;
        int depth;
        bool pvNode;
        int childEntry;
    } cases[] = {
        // One evasion: a full ply in every node type (depth 7 stays 7: 3 + 3).
        {"single evasion, PV", "k6R/8/2K5/8/8/8/8/8 b - - 0 1", composeMove(A8, A7, 0), 7, true, 6},
        {"single evasion, depth 6", "k6R/8/2K5/8/8/8/8/8 b - - 0 1", composeMove(A8, A7, 0), 6, true, 6},
        // Two evasions in a PV node: half a ply (7 - 1 = 6: 3 + 3).
        {"two evasions, PV", "k6R/8/8/8/8/8/8/K7 b - - 0 1", composeMove(A8, B7, 0), 7, true, 6},
        // Three evasions: none (7 - 2 = 5: 2 + 3).
        {"three evasions, PV", "1k5R/8/8/8/8/8/8/K7 b - - 0 1", composeMove(B8, C7, 0), 7, true, 5},
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.load(c.fen);
        ASSERT_EQ(node.thread->plyRecords[0].givesCheck, 1);
        node.search(-MATE_SCORE, MATE_SCORE, c.depth, c.pvNode);
        EXPECT_EQ(childEntryAfter(node, c.evasion), c.childEntry);
    }
}

TEST(SearchNodeRules, SingularExtension)
{
    // Only the rook's capture of the queen keeps white in the game. With a
    // lower-bound entry for it deep enough, the node tests the other moves
    // at half depth against the entry's score less 40; when they all stay
    // below, the capture is searched a ply deeper (its child's entry shows
    // the depth).
    const char* fen = "6k1/8/8/3q4/8/8/8/3R2K1 w - - 0 1";
    const Move capture = composeMove(D1, D5, 0);
    Node node;
    // The best of the other moves at half depth, searched as the test does.
    node.load(fen);
    const int others = node.search(-MATE_SCORE, MATE_SCORE, 8, false, int(toPackedMove(capture)));
    const struct {
        const char* name;
        int depth;
        bool pvNode;
        int entryScore;
        int entryDepth;
        int childEntry;
    } cases[] = {
        {"non-PV, 16 half-plies, margin met", 16, false, others + 45, 10, 11},
        {"non-PV, 16 half-plies, margin not met", 16, false, others + 35, 10, 10},
        {"non-PV, 14 half-plies", 14, false, others + 45, 9, 9},
        {"non-PV, entry too shallow", 16, false, others + 45, 7, 10},
        // In a PV node a capture of a piece from 12 half-plies is extended
        // whatever the table says, below that not.
        {"PV, 12 half-plies", 12, true, others + 45, 10, 9},
        {"PV, 10 half-plies", 10, true, others + 45, 10, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.load(fen);
        node.store(c.entryScore, c.entryDepth, BOUND_LOWER, capture);
        if (c.pvNode) node.search(-MATE_SCORE, MATE_SCORE, c.depth, true);
        else node.search(c.entryScore - 200, c.entryScore - 199, c.depth, false);
        EXPECT_EQ(childEntryAfter(node, capture), c.childEntry);
    }
}

TEST(SearchNodeRules, DrawnPawnEndingsReturnAtOnce)
{
    // From two plies on, a king-and-pawn ending the evaluation calls a draw
    // is left with 0 at 4 plies of depth or more, before the table is read.
    const struct {
        const char* fen;
        int depth;
        bool shortcut;
    } cases[] = {
        {"6k1/8/8/8/8/8/7P/3K4 w - - 0 1", 8, true},   {"6k1/8/8/8/8/8/7P/3K4 w - - 0 1", 7, false},
        {"6k1/8/8/8/8/8/7P/3K4 w - - 0 1", 6, false},  {"6k1/8/8/8/8/8/6PP/3K4 w - - 0 1", 8, false},  // two pawns
        {"6k1/8/8/8/8/8/7P/3K3N w - - 0 1", 8, false},                                                 // a piece
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " at depth " + std::to_string(c.depth));
        node.load(c.fen);
        SearchThread* t = node.thread.get();
        t->ply = 2;
        t->plyRecords[1] = t->plyRecords[0];
        PVLine pv;
        pv.length = 0;
        const int v = search(t, -MATE_SCORE, MATE_SCORE, 2, c.depth, true, false, &pv, int(NO_MOVE));
        EXPECT_EQ(node.entryDepthOf(node.key()) < 0, c.shortcut);
        if (c.shortcut) {
            EXPECT_EQ(v, 0);
        }
    }
}

// --- terminal nodes --------------------------------------------------------------

TEST(SearchNodeRules, MateAndStalemate)
{
    Node node;
    node.load("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1");  // stalemate
    node.thread->drawScore[BLACK] = 17;
    EXPECT_EQ(node.search(-MATE_SCORE, MATE_SCORE, 4, true), 17);
    EXPECT_EQ(node.quiesce(-MATE_SCORE, MATE_SCORE, 0, true), node.staticEval());  // no captures: stand pat
    node.load("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");                                   // mated at ply 1
    EXPECT_EQ(node.search(-MATE_SCORE, MATE_SCORE, 4, true), 1 - MATE_SCORE);
    EXPECT_EQ(node.quiesce(-MATE_SCORE, MATE_SCORE, 0, true), 1 - MATE_SCORE);
    EXPECT_EQ(node.quiesce(-MATE_SCORE, MATE_SCORE, -4, false), 1 - MATE_SCORE);
}

// --- quiescence ------------------------------------------------------------------

TEST(QuiescenceRules, DeltaPruning)
{
    // A capture that cannot bring the side to alpha, even with 50 to spare,
    // is skipped and raises the best score to that optimistic value; the
    // exemptions search it instead (and so return something else).
    const struct {
        const char* name;
        const char* fen;
        Piece victim;  // NO_PIECE: promotion without capture
        bool pruned;
        bool pvNode;
    } cases[] = {
        {"pawn capture", "4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1", BLACK_PAWN, true, false},
        {"pawn capture in a PV node", "4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1", BLACK_PAWN, false, true},
        {"knight capture", "4k3/8/8/8/3n4/4P3/8/4K3 w - - 0 1", BLACK_KNIGHT, true, false},
        {"queen capture", "4k3/8/8/8/3q4/4P3/8/4K3 w - - 0 1", BLACK_QUEEN, false, false},
        {"capture with check", "8/8/8/2k5/3p4/4P3/8/4K3 w - - 0 1", BLACK_PAWN, false, false},
        {"pawn capture to the seventh rank", "4k3/2r5/1P6/8/8/8/8/4K3 w - - 0 1", BLACK_ROOK, false, false},
        {"rook capture on the seventh rank", "4k3/2r5/8/8/8/8/8/2R1K3 w - - 0 1", BLACK_ROOK, true, false},
        {"capture with queen promotion", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", BLACK_ROOK, false, false},
    };
    Node node;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.load(c.fen);
        EvalInfo info;
        const int standPat = evaluate(&node.thread->position, &info, node.pawns.get(), node.shelter.get());
        const int margin = standPat + info.kingDangerPenalty[WHITE] + pieceValue[c.victim] + 50;
        const int alpha = margin + 10;
        const int v = node.quiesce(alpha, alpha + 1, 0, c.pvNode);
        if (c.pruned) EXPECT_EQ(v, margin);
        else EXPECT_NE(v, margin);
    }
}

TEST(QuiescenceRules, QuietChecksOnlyAtTheFirstLevel)
{
    // The rook's quiet check mates: found at qdepth 0, not generated below.
    Node node;
    node.load("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(node.quiesce(-MATE_SCORE, MATE_SCORE, 0, true), MATE_SCORE - 2);
    node.load("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(node.quiesce(-MATE_SCORE, MATE_SCORE, -2, true), node.staticEval());
    // A check that loses the checking man by exchange is not tried at all.
    node.load("5rk1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(node.quiesce(-MATE_SCORE, MATE_SCORE, 0, true), node.staticEval());
}

TEST(QuiescenceRules, StandPatCutsAtBeta)
{
    Node node;
    node.load("r3k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1");
    const int standPat = node.staticEval();
    node.load("r3k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1");
    // At or below the stand pat, beta is returned as the stand pat itself.
    EXPECT_EQ(node.quiesce(standPat - 10, standPat, 0, false), standPat);
    // A pawn capture beats a stand pat below it.
    EXPECT_GT(node.quiesce(standPat + 20, standPat + 21, 0, false), standPat);
}

}  // namespace
