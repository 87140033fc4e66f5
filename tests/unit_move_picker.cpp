// The picker's stage programs: hand-out order, the capture filter, killers,
// deferred moves, and that every legal move comes out exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/see.h"
#include "tools/support/perft.h"

namespace {

// Drives move pickers and move lists over small hand-made positions and compares what comes out
// with moves worked out by hand or by the legal generator. The stage tests put a FEN on the
// holder, fill killers in the ply record, start a picker on that position, and call nextMove until
// NO_MOVE. The picker hands out pseudo-legal moves, so comparisons with the legal list must allow
// for king moves into check. The list tests use the same MovePicker struct as a plain scored
// array. A recursive walk at the end repeats the comparison at many nodes with random inputs.
class PickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeBoardForTests(); }

    // Returns void because a fatal gtest assertion can only be used in a void function.
    void setup(const char* fen) { ASSERT_TRUE(perft::setup(holder, fen)) << fen; }

    // Hands out everything; returns the texts and, in scores, the scores.
    std::vector<std::string> drain(MovePicker* picker, std::vector<int>* scores = nullptr)
    {
        std::vector<std::string> out;
        Move move;
        while ((move = nextMove(picker)) != NO_MOVE) {
            out.push_back(perft::moveText(move));
            if (scores) scores->push_back(getMoveScore(move));
            // Stops a picker that never answers NO_MOVE, so such a failure shows up as a wrong
            // result and not as a hang.
            if (out.size() > 1000) break;
        }
        return out;
    }

    // gtest builds a new fixture for each test, so killers and history written here do not reach
    // the next test.
    perft::ThreadHolder holder;
};

// A killer slot holds the packed move in the low 16 bits and the moving piece above them; the
// shift binds tighter than the OR.
std::uint32_t killer(const char* text, Piece piece) { return perft::parseMoveText(text) | std::uint32_t(piece) << 16; }

TEST_F(PickerTest, SearchProgramOrder)
{
    // Good captures: b8=Q and exd5; Qxc3 loses the queen to the b4 pawn.
    setup("4k3/1P6/8/3p4/1p2P3/2n5/8/Q3K3 w - - 0 1");
    PlyRecord& record = holder->plyRecords[0];
    record.killers[0] = killer("e1d2", WHITE_KING);
    record.killers[1] = killer("a1a2", WHITE_QUEEN);
    MovePicker picker;
    initSearchPicker(&picker, &holder->position, &record, holder->historyTable, perft::parseMoveText("a1a7"), false);
    std::vector<int> scores;
    const std::vector<std::string> moves = drain(&picker, &scores);
    // Five moves for the head and four for the tail, so the two slices below cannot overlap or run
    // outside the vector.
    ASSERT_GE(moves.size(), 9u);
    const std::vector<std::string> head(moves.begin(), moves.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"a1a7", "b7b8q", "e4d5", "e1d2", "a1a2"}));
    // The first killer slot scores 4 and the second 3; KillerSlots uses this low score band to
    // recognise killers.
    EXPECT_EQ(scores[3], 4);
    EXPECT_EQ(scores[4], 3);
    const std::vector<std::string> tail(moves.end() - 4, moves.end());
    // Underpromotions and the losing queen capture wait until the quiet moves are done.
    EXPECT_EQ(tail, (std::vector<std::string>{"b7b8r", "b7b8b", "b7b8n", "a1c3"}));
    // The quiet section holds neither the hash move nor the killers, and nothing twice.
    const std::set<std::string> distinct(moves.begin(), moves.end());
    EXPECT_EQ(distinct.size(), moves.size());
    // Every legal move is there; Kd1 and Ke2 are the only illegal ones handed out.
    MovePicker legal;
    generateLegalMoves(*holder.get(), legal);
    // The knight on c3 covers d1 and e2, so the picker's list is exactly two longer than the legal
    // one.
    EXPECT_EQ(int(moves.size()), legal.count + 2);
}

TEST_F(PickerTest, KillerSlots)
{
    const char* initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const struct {
        const char* name;
        // Copied one to one into the ply record. The expected lists show that slots 2 and 3 stay
        // unused when slot 0 yields a move, and step in when slots 0 and 1 are empty.
        std::uint32_t slots[4];
        const char* hash;
        std::vector<std::string> expected;  // the killers handed out, in order
    } cases[] = {
        {"slots 0 and 2 valid: only slot 0",
         {killer("g1f3", WHITE_KNIGHT), NO_MOVE, killer("b1c3", WHITE_KNIGHT), NO_MOVE},
         nullptr,
         {"g1f3"}},
        {"slots 0 and 1 empty: slots 2 and 3",
         {NO_MOVE, NO_MOVE, killer("b1c3", WHITE_KNIGHT), killer("e2e4", WHITE_PAWN)},
         nullptr,
         {"b1c3", "e2e4"}},
        {"wrong piece, occupied target, the hash move",
         {killer("e2e4", WHITE_KNIGHT), killer("d1d2", WHITE_QUEEN), killer("g1f3", WHITE_KNIGHT), NO_MOVE},
         "g1f3",
         {}},
        {"not reachable", {killer("g1g3", WHITE_KNIGHT), killer("a2a5", WHITE_PAWN), NO_MOVE, NO_MOVE}, nullptr, {}},
    };
    for (const auto& c : cases) {
        setup(initial);
        PlyRecord& record = holder->plyRecords[0];
        for (int i = 0; i < 4; ++i) record.killers[i] = c.slots[i];
        MovePicker picker;
        const Move hash = c.hash ? perft::parseMoveText(c.hash) : NO_MOVE;
        initSearchPicker(&picker, &holder->position, &record, holder->historyTable, hash, false);
        std::vector<int> scores;
        const std::vector<std::string> moves = drain(&picker, &scores);
        std::vector<std::string> killers;
        // Only killers may score 1 to 4 here; the hash move and the ordinary quiet moves have to
        // fall outside that band.
        for (size_t i = 0; i < moves.size(); ++i)
            if (scores[i] > 0 && scores[i] <= 4) killers.push_back(moves[i]);
        EXPECT_EQ(killers, c.expected) << c.name;
        // The initial position has 16 pawn and 4 knight moves. A rejected killer must not cost a
        // move: e2e4 stored with a knight code still comes out later as the pawn's quiet move.
        EXPECT_EQ(moves.size(), 20u) << c.name;
        EXPECT_EQ(std::set<std::string>(moves.begin(), moves.end()).size(), 20u) << c.name;
    }
}

TEST_F(PickerTest, CaptureFilterDefersLosingCaptures)
{
    // The queen's capture of the defended knight is deferred; the pawn's capture is not.
    setup("4k3/8/4p3/3n4/4P3/8/8/3QK3 w - - 0 1");
    MovePicker picker;
    initSearchPicker(&picker, &holder->position, &holder->plyRecords[0], holder->historyTable, NO_MOVE, false);
    const std::vector<std::string> moves = drain(&picker);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), "e4d5");
    // The e6 pawn would retake the queen on d5, so this capture comes after even the quiet moves.
    EXPECT_EQ(moves.back(), "d1d5");
}

TEST_F(PickerTest, QuiescenceWithChecksDropsLosingQuietChecks)
{
    setup("4k3/8/8/3p4/8/8/8/4KQ2 w - - 0 1");
    MovePicker picker;
    initQuiescencePicker(&picker, &holder->position, &holder->plyRecords[0], holder->historyTable, 0, false);
    const std::vector<std::string> moves = drain(&picker);
    const std::set<std::string> set(moves.begin(), moves.end());
    // Both squares give check out of reach of the king and the d5 pawn, while on f7 and f8 the
    // king simply takes the queen.
    EXPECT_TRUE(set.count("f1e2"));
    EXPECT_TRUE(set.count("f1b5"));
    EXPECT_FALSE(set.count("f1f7"));
    EXPECT_FALSE(set.count("f1f8"));
    for (const std::string& m : moves)
        EXPECT_GE(evaluateExchange(&holder->position, perft::parseMoveText(m.c_str())), 0) << m;

    // At negative depth only captures; none here.
    initQuiescencePicker(&picker, &holder->position, &holder->plyRecords[0], holder->historyTable, -1, false);
    // The queen on f1 does not attack the d5 pawn, so without quiet checks nothing is left.
    EXPECT_TRUE(drain(&picker).empty());
}

TEST_F(PickerTest, CapturesAndChecksProgramHandsOutAGoodCheckingCaptureTwice)
{
    setup("n3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    MovePicker picker;
    initMatePicker(&picker, &holder->position, holder->historyTable);
    const std::vector<std::string> moves = drain(&picker);
    // Rxa8 wins the knight and checks along the empty eighth rank, so it qualifies both as a good
    // capture and as a check. Users of this program must cope with the repeat.
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "a1a8"), 2);
}

TEST_F(PickerTest, ExhaustedPickerKeepsAnsweringNoMove)
{
    setup("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    MovePicker picker;
    initSearchPicker(&picker, &holder->position, &holder->plyRecords[0], holder->historyTable, NO_MOVE, false);
    EXPECT_EQ(drain(&picker).size(), 5u);
    EXPECT_EQ(nextMove(&picker), NO_MOVE);
    EXPECT_EQ(nextMove(&picker), NO_MOVE);
    // picker.stage indexes stageProgram, and it must rest on the end entry, or the calls above
    // could run on into the entries behind it.
    EXPECT_EQ(stageProgram[picker.stage], STAGE_END);
}

TEST_F(PickerTest, ListOperations)
{
    setup("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    MovePicker list;
    initMoveList(&list, &holder->position);
    // Lookup and removal on an empty list must find nothing and leave the count at 0.
    EXPECT_FALSE(containsMove(&list, perft::parseMoveText("e1e2")));
    removeMove(&list, perft::parseMoveText("e1e2"));
    EXPECT_EQ(list.count, 0);

    const int scores[] = {5, -3, 5, 7, -3, 5, 0};
    // Move i goes from square i to i + 8, so the from square tells which entry is which after
    // sorting.
    for (int i = 0; i < 7; ++i) appendMoveToList(&list, composeScoredMove(i, i + 8, 0, scores[i]));
    // The probe carries no score while the stored move has 7, so the match must ignore the score.
    EXPECT_TRUE(containsMove(&list, composeSimpleMove(3, 11)));
    removeMove(&list, composeSimpleMove(40, 48));  // not there
    EXPECT_EQ(list.count, 7);
    sortMoves(&list);
    const int expectedFrom[] = {3, 0, 2, 5, 6, 1, 4};  // equal scores keep their order
    for (int i = 0; i < 7; ++i) EXPECT_EQ(getFrom(list.moves[i]), expectedFrom[i]);
    removeMove(&list, composeSimpleMove(2, 10));
    ASSERT_EQ(list.count, 6);
    // Removal closes the gap and keeps the order: from squares 3, 0, 2, 5, 6, 1, 4 become 3, 0, 5,
    // 6, 1, 4. Moving the last entry into the hole would put 4 here.
    EXPECT_EQ(getFrom(list.moves[2]), 5);
    // A negative result means the first move sorts earlier, so the higher score goes to the front.
    EXPECT_LT(compareMoveScores(composeScoredMove(0, 1, 0, 9), composeScoredMove(0, 1, 0, -9)), 0);
}

TEST_F(PickerTest, FullListsStayInBoundsAndKeepTheBestMoves)
{
    setup("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    MovePicker list;
    initMoveList(&list, &holder->position);
    std::mt19937 random(7);
    std::vector<int> all;
    for (int i = 0; i < 400; ++i) {
        // Scores run from -100 to 99; the cast comes before the subtraction because the
        // generator's result is unsigned.
        const int score = int(random() % 200) - 100;
        all.push_back(score);
        insertMoveSorted(&list, composeScoredMove(i % 64, (i / 64) % 64, 0, score));
        appendMoveToList(&list, 0);                       // a full list ignores appends
        if (list.count < MAX_PICKER_MOVES) list.count--;  // undo the append while there is room
    }
    ASSERT_EQ(list.count, MAX_PICKER_MOVES);
    std::sort(all.begin(), all.end(), std::greater<int>());
    // Only scores are compared, since which of several equal moves survives at the cut is left
    // open.
    for (int i = 0; i < MAX_PICKER_MOVES; ++i) EXPECT_EQ(getMoveScore(list.moves[i]), all[i]);
}

// Random hash moves, killers and history scores at every node of shallow
// walks: each legal move is handed out exactly once.
void checkExactlyOnce(SearchThread* t, std::mt19937& random, int depth, const std::vector<std::uint32_t>& killerPool)
{
    Position& pos = t->position;
    MovePicker legal;
    generateLegalMoves(*t, legal);
    std::set<PackedMove> legalSet;
    // Packing drops the score, so moves from the generator and from the picker compare equal.
    for (int i = 0; i < legal.count; ++i) legalSet.insert(toPackedMove(legal.moves[i]));
    ASSERT_EQ(legalSet.size(), size_t(legal.count));

    for (int trial = 0; trial < 3; ++trial) {
        PlyRecord& record = t->plyRecords[t->ply];
        for (std::uint32_t& k : record.killers) k = killerPool[random() % killerPool.size()];
        Move hash = NO_MOVE;
        // About three nodes in four get a legal hash move, cut to its low 16 bits to drop the
        // score. Testing the count first avoids a modulo by zero in mate and stalemate.
        if (legal.count && random() % 4 != 0) hash = legal.moves[random() % legal.count] & 0xFFFF;
        MovePicker picker;
        initSearchPicker(&picker, &pos, &record, t->historyTable, hash, perft::inCheck(pos));
        std::map<PackedMove, int> seen;
        Move move;
        while ((move = nextMove(&picker)) != NO_MOVE) {
            // Only pseudo-legality is required here; legal moves are checked against legalSet
            // after the loop.
            ASSERT_TRUE(isPseudoLegal(pos, move)) << perft::moveText(move);
            ++seen[toPackedMove(move)];
        }
        for (const auto& [m, n] : seen) {
            char fen[FEN_BUFFER_SIZE];
            writeFen(&pos, fen);
            EXPECT_EQ(n, 1) << perft::moveText(m) << " handed out " << n << " times in " << fen << " hash "
                            << perft::moveText(hash) << " killers " << perft::moveText(record.killers[0]) << " "
                            << perft::moveText(record.killers[1]) << " " << perft::moveText(record.killers[2]) << " "
                            << perft::moveText(record.killers[3]);
        }
        for (PackedMove m : legalSet) EXPECT_EQ(seen.count(m), 1u) << perft::moveText(m) << " missing";
        // Covers the EXPECT failures above, which do not return by themselves. One bad node is
        // enough, and its message holds the FEN to repeat it.
        if (::testing::Test::HasFailure()) return;
    }
    if (depth <= 1) return;
    for (int i = 0; i < legal.count; ++i) {
        playMove(t, legal.moves[i]);
        checkExactlyOnce(t, random, depth - 1, killerPool);
        unmakeMove(t);
        // A fatal assertion in the recursive call leaves only that call, so each level has to stop
        // its own loop.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_F(PickerTest, EveryLegalMoveExactlyOnceWithRandomHashMovesAndKillers)
{
    std::mt19937 random(12345);
    for (std::uint16_t& h : holder.history->counters) h = std::uint16_t(random() % 16384);
    const int depth = perft::fastBuild ? 3 : 2;
    for (const perft::PerftCase& c : perft::perftCases) {
        for (bool mirrored : {false, true}) {
            ASSERT_TRUE(perft::setup(holder, c.fen));
            if (mirrored) {
                const Position m = perft::mirrorPosition(holder->position);
                setupFromPosition(holder.get(), &m);
            }
            // Killers: quiet moves of any piece anywhere, with right and wrong piece codes.
            std::vector<std::uint32_t> pool = {NO_MOVE};
            // Random squares with piece codes 4 to 15 rarely fit the board, which exercises the
            // picker's rejection of killers.
            for (int i = 0; i < 200; ++i) {
                const Square from = Square(random() % 64), to = Square(random() % 64);
                pool.push_back(composeSimpleMove(from, to) | std::uint32_t(4 + random() % 12) << 16);
            }
            // Adds near-miss killers: real pieces of both sides with pawn, king, castling and
            // knight steps. Board edges are not checked, so s = 7 with d = 1 gives square 8 on the
            // next row, which the picker must refuse.
            for (int s = 0; s < 64; ++s)
                for (int d : {8, -8, 16, -16, 1, 2, -2, 6, 10, 15, 17, 9, 7}) {
                    const int to = s + d;
                    if (to >= 0 && to < 64 && holder->position.board[s] != NO_PIECE)
                        pool.push_back(composeSimpleMove(s, to) | std::uint32_t(holder->position.board[s]) << 16);
                }
            checkExactlyOnce(holder.get(), random, depth, pool);
        }
    }
}

}  // namespace
