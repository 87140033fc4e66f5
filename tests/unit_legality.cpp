// Pseudo-legality and legality of single moves, king tests, and the sorted
// list of legal moves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/support/perft.h"

namespace {

// Gives each test its own search thread through holder. A test first loads a position with
// perft::setup, then works on holder->position or passes the whole thread to the move generator.
class LegalityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeBoardForTests(); }
    perft::ThreadHolder holder;
};

TEST_F(LegalityTest, PseudoLegalAndLegalMoves)
{
    const struct {
        const char* name;
        const char* fen;
        Move move;
        // Pseudo-legal covers how the piece moves, what stands in the way and the castling rights;
        // legal adds the safety of the king. Castling with f1 attacked is therefore true and
        // false, while castling without the right is false in both columns. An attacked b1 does
        // not matter, as the king only crosses d1 to reach c1.
        bool pseudoLegal;
        bool legal;
    } cases[] = {
        {"promotion without a piece", "2k5/4P3/8/8/8/8/8/K7 w - - 0 1", perft::parseMoveText("e7e8"), false, false},
        {"queen promotion", "2k5/4P3/8/8/8/8/8/K7 w - - 0 1", perft::parseMoveText("e7e8q"), true, true},
        {"promotion code 15", "2k5/4P3/8/8/8/8/8/K7 w - - 0 1", composeMove(E7, E8, 15), false, false},
        {"promotion from the sixth rank", "3k4/8/4P3/8/8/8/8/K7 w - - 0 1", perft::parseMoveText("e6e7q"), false,
         false},
        {"push onto an occupied square", "4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", perft::parseMoveText("e2e3"), false,
         false},
        {"double step past a blocker", "4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", perft::parseMoveText("e2e4"), false, false},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", perft::parseMoveText("e5d6"), true, true},
        {"rook along the en-passant rank", "4k3/8/R7/3pP3/8/8/8/4K3 w - d6 0 1", perft::parseMoveText("a6h6"), true,
         true},
        {"pawn capture onto an empty square", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", perft::parseMoveText("e5d6"), false,
         false},
        {"short castling, f1 attacked", "4k3/8/8/8/8/8/6b1/4K2R w K - 0 1", perft::parseMoveText("e1g1"), true, false},
        {"short castling, g1 attacked", "4k3/8/8/8/8/7b/8/4K2R w K - 0 1", perft::parseMoveText("e1g1"), true, false},
        {"long castling, b1 attacked", "4k3/8/8/8/8/n7/8/R3K3 w Q - 0 1", perft::parseMoveText("e1c1"), true, true},
        {"castling out of check", "4k3/8/8/8/8/8/8/R3K2r w Q - 0 1", perft::parseMoveText("e1c1"), true, false},
        {"castling without the right", "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", perft::parseMoveText("e1g1"), false, false},
        {"castling through a piece", "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", perft::parseMoveText("e1c1"), false, false},
        {"black short castling", "4k2r/8/8/8/8/8/8/4K3 b k - 0 1", perft::parseMoveText("e8g8"), true, true},
        {"pinned knight leaves the line", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", perft::parseMoveText("e2c3"), true,
         false},
        {"pinned rook along the line", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", perft::parseMoveText("e2e7"), true, true},
        {"piece of the other side", "4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", perft::parseMoveText("e2e1"), false, false},
        {"empty from-square", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", perft::parseMoveText("d4d5"), false, false},
        {"capture of an own piece", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", perft::parseMoveText("e1e2"), false, false},
        {"king into check", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", perft::parseMoveText("e1e2"), true, false},
        {"null move", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", NULL_MOVE, false, false},
        {"no move", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", NO_MOVE, false, false},
        {"score bits ignored", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", perft::parseMoveText("e2e4") | 0x7FFF0000u, true,
         true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(perft::setup(holder, c.fen)) << c.name;
        // Kept to show that both tests leave the position as they found it, even for moves they
        // reject.
        const Position before = holder->position;
        EXPECT_EQ(isPseudoLegal(holder->position, c.move), c.pseudoLegal) << c.name;
        EXPECT_EQ(isLegalMove(holder->position, c.move), c.legal) << c.name;
        // firstPositionDifference returns null when the two positions agree, otherwise the name of
        // a differing field, which then appears in the failure text.
        EXPECT_EQ(firstPositionDifference(holder->position, before), nullptr) << c.name;
    }
}

TEST_F(LegalityTest, KingTests)
{
    ASSERT_TRUE(perft::setup(holder, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    // isNotInCheck asks about the side to move, isLegalPosition about the side that has just
    // moved; the steps below tell them apart.
    EXPECT_TRUE(isNotInCheck(holder->position));
    EXPECT_TRUE(isLegalPosition(holder->position));

    ASSERT_TRUE(perft::setup(holder, "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1"));
    // The knight is pinned by the rook on e7. playMove makes the move all the same and leaves
    // White's king attacked with Black to move, which is what isLegalPosition must notice.
    playMove(holder.get(), perft::parseMoveText("e2c3"));
    EXPECT_FALSE(isLegalPosition(holder->position));
    // Back to the pinned position, since the king move below starts from there as well.
    unmakeMove(holder.get());
    playMove(holder.get(), perft::parseMoveText("e1d1"));
    EXPECT_TRUE(isLegalPosition(holder->position));
    EXPECT_TRUE(isNotInCheck(holder->position));

    ASSERT_TRUE(perft::setup(holder, "4k3/8/8/8/8/8/8/R3K2r w Q - 0 1"));
    // The rook on h1 sees the king on e1 across the empty squares f1 and g1.
    EXPECT_FALSE(isNotInCheck(holder->position));
}

TEST_F(LegalityTest, InitialLegalListOrder)
{
    ASSERT_TRUE(perft::setup(holder, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    // Plants a killer, with the moving piece stored from bit 16 upwards, that matches a legal
    // move. If it were still honoured, e2e4 could leave its ordinary eleventh place in the list
    // expected below.
    holder->plyRecords[0].killers[0] = perft::parseMoveText("e2e4") | std::uint32_t(WHITE_PAWN) << 16;
    MovePicker list;
    generateLegalMoves(*holder.get(), list);
    std::vector<std::string> moves;
    for (int i = 0; i < list.count; ++i) moves.push_back(perft::moveText(list.moves[i]));
    // A vector, because the order itself is checked: knight moves first, then pawn moves from the
    // h-file to the a-file, each double step before the single one.
    EXPECT_EQ(moves, (std::vector<std::string>{"g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "h2h3", "g2g4",
                                               "g2g3", "f2f4", "f2f3", "e2e4", "e2e3", "d2d4", "d2d3",
                                               "c2c4", "c2c3", "b2b4", "b2b3", "a2a4", "a2a3"}));
    EXPECT_EQ(holder->plyRecords[0].killers[0], NO_MOVE);  // the list clears the node's own killers
}

TEST_F(LegalityTest, LegalListInCheckKeepsNormalScores)
{
    // Rook a4 checks the king on e4.
    ASSERT_TRUE(perft::setup(holder, "4k3/8/8/8/r3K3/8/2N5/8 w - - 0 1"));
    MovePicker list;
    generateLegalMoves(*holder.get(), list);
    // A set, because only the content matters here, not the order.
    std::set<std::string> moves;
    for (int i = 0; i < list.count; ++i) {
        moves.insert(perft::moveText(list.moves[i]));
        // King steps and blocks must all carry this same score; being in check gives no move a
        // different one.
        EXPECT_EQ(getMoveScore(list.moves[i]), -24000) << perft::moveText(list.moves[i]);
    }
    // The knight can block on b4 or d4, and the king must leave the fourth rank. Stepping to f4 is
    // missing because the rook's line runs on through e4 once the king has gone.
    EXPECT_EQ(moves, (std::set<std::string>{"c2b4", "c2d4", "e4d3", "e4e3", "e4f3", "e4d5", "e4e5", "e4f5"}));
}

TEST_F(LegalityTest, WorksWithoutAHistoryTable)
{
    ASSERT_TRUE(perft::setup(holder, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    // Generating the list must not depend on the history table: with a null pointer it still has
    // to give the 16 pawn and 4 knight moves.
    holder->historyTable = nullptr;
    MovePicker list;
    generateLegalMoves(*holder.get(), list);
    EXPECT_EQ(list.count, 20);
}

// isPseudoLegal against the generators: every from x to x promotion at the
// roots of the perft positions and their children.
void compareWithGenerators(SearchThread* t, int depth)
{
    Position& pos = t->position;
    MovePicker picker;
    PlyRecord& record = t->plyRecords[t->ply];
    // With the killers emptied and NO_MOVE passed to the picker, no move is handed in from
    // outside, so whatever comes out was produced by the generators.
    for (std::uint32_t& k : record.killers) k = NO_MOVE;
    initSearchPicker(&picker, &pos, &record, t->historyTable, NO_MOVE, false);
    // Packed moves leave out the score, so the generated moves can be looked up by their squares
    // and promotion alone.
    std::set<PackedMove> generated;
    Move move;
    while ((move = nextMove(&picker)) != NO_MOVE) generated.insert(toPackedMove(move));
    // Tries 64 x 64 x 5 = 20480 candidates per position, including moves from empty squares and
    // from a square to itself, so wrongly accepted moves show up as well as missing ones.
    for (Square from = 0; from < 64; ++from)
        for (Square to = 0; to < 64; ++to)
            for (int promotion : {0, ROOK, KNIGHT, BISHOP, QUEEN}) {
                const Move m = composeMove(from, to, promotion);
                ASSERT_EQ(isPseudoLegal(pos, m), generated.count(toPackedMove(m)) == 1) << perft::moveText(m);
            }
    // Depth 1 compares this position alone; depth 2 also compares each position one legal move
    // further on.
    if (depth <= 1) return;
    MovePicker legal;
    // The children are reached by legal moves only. The list is local to this call, so the
    // recursion below cannot overwrite it.
    generateLegalMoves(*t, legal);
    for (int i = 0; i < legal.count; ++i) {
        playMove(t, legal.moves[i]);
        compareWithGenerators(t, depth - 1);
        unmakeMove(t);
        // A failed ASSERT only leaves the call it stands in, so each level has to look for it.
        // Looking after unmakeMove means the position is restored even when the comparison stops
        // early.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(LegalityTest, PseudoLegalityAgreesWithTheGenerators)
{
    for (const perft::PerftCase& c : perft::perftCases) {
        ASSERT_TRUE(perft::setup(holder, c.fen));
        compareWithGenerators(holder.get(), perft::fastBuild ? 2 : 1);
        // By now every move has been taken back, so the mirror is made from the root. It is a
        // separate object, which lets the next line overwrite the holder's position.
        const Position m = perft::mirrorPosition(holder->position);
        setupFromPosition(holder.get(), &m);
        compareWithGenerators(holder.get(), 1);
    }
}

}  // namespace
