// The generators one by one: what each stage lists, in which order, with which
// scores; and the square-set queries beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tools/support/perft.h"

namespace {

class GenerationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeBoardForTests(); }

    void setup(const char* fen, Move hashMove = NO_MOVE)
    {
        ASSERT_TRUE(perft::setup(holder, fen)) << fen;
        picker = MovePicker{};
        initSearchPicker(&picker, &holder->position, &holder->plyRecords[0], holder->historyTable, hashMove,
                         perft::inCheck(holder->position));
    }

    static std::vector<std::string> texts(const Move* moves, int count)
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(perft::moveText(moves[i]));
        return out;
    }
    std::vector<std::string> listed() const { return texts(picker.moves, picker.count); }
    std::vector<std::string> deferred() const { return texts(picker.deferredMoves, picker.deferredCount); }
    int scoreOf(const char* text) const
    {
        const Move m = perft::parseMoveText(text);
        for (int i = 0; i < picker.count; ++i)
            if (isSameMove(picker.moves[i], m)) return getMoveScore(picker.moves[i]);
        ADD_FAILURE() << text << " not listed";
        return 0;
    }

    perft::ThreadHolder holder;
    MovePicker picker{};
};

TEST_F(GenerationTest, InitialPositionKeepsPieceSetsAndListsQuietsInHistoryOrder)
{
    setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    generateCaptures(&picker);
    EXPECT_EQ(picker.count, 0);
    EXPECT_EQ(picker.deferredCount, 0);
    ASSERT_EQ(picker.attackSetCount, 8);
    const Square expectedSquares[8] = {H1, G1, F1, D1, C1, B1, A1, E1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(picker.attackSets[i].square, expectedSquares[i]);

    generateQuiets(&picker);
    EXPECT_EQ(picker.attackSetCount, 16);
    const std::vector<std::string> expected = {"g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "h2h3", "g2g4",
                                               "g2g3", "f2f4", "f2f3", "e2e4", "e2e3", "d2d4", "d2d3",
                                               "c2c4", "c2c3", "b2b4", "b2b3", "a2a4", "a2a3"};
    EXPECT_EQ(listed(), expected);
    for (int i = 0; i < picker.count; ++i) EXPECT_EQ(getMoveScore(picker.moves[i]), -24000);
}

TEST_F(GenerationTest, CapturesAreOrderedByVictimThenAttacker)
{
    // Queen, rook and pawn can take the d5 knight.
    setup("4k3/8/4p3/3n4/4P3/8/Q7/3RK3 w - - 0 1");
    generateCaptures(&picker);
    EXPECT_EQ(listed(), (std::vector<std::string>{"e4d5", "d1d5", "a2d5"}));
    EXPECT_EQ(scoreOf("e4d5"), 11);
    EXPECT_EQ(scoreOf("d1d5"), 8);
    EXPECT_EQ(scoreOf("a2d5"), 7);
}

TEST_F(GenerationTest, EnPassantCaptureScoresMinusOne)
{
    setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    generateCaptures(&picker);
    ASSERT_EQ(listed(), std::vector<std::string>{"e5d6"});
    EXPECT_EQ(scoreOf("e5d6"), -1);
    EXPECT_EQ(holder->position.board[D6], NO_PIECE);
}

TEST_F(GenerationTest, PromotionsSplitIntoQueensAndDeferredUnderPromotions)
{
    setup("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    generateCaptures(&picker);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a7b8q", "a7a8q"}));
    EXPECT_EQ(scoreOf("a7b8q"), 4012);
    EXPECT_EQ(scoreOf("a7a8q"), 4000);
    EXPECT_EQ(deferred(), (std::vector<std::string>{"a7b8r", "a7b8b", "a7b8n", "a7a8r", "a7a8b", "a7a8n"}));
    const int expectedScores[6] = {-27996 + 12, -27997 + 12, -27998 + 12, -27996, -27997, -27998};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(getMoveScore(picker.deferredMoves[i]), expectedScores[i]);
}

TEST_F(GenerationTest, HashMoveIsNotGeneratedAgain)
{
    const struct {
        const char* fen;
        const char* hash;
    } cases[] = {
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n"},     {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q"},
        {"4k3/8/4p3/3n4/4P3/8/Q7/3RK3 w - - 0 1", "d1d5"}, {"4k3/8/4p3/3n4/4P3/8/Q7/3RK3 w - - 0 1", "e4e5"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},
    };
    for (const auto& c : cases) {
        const Move hash = perft::parseMoveText(c.hash);
        setup(c.fen, hash);
        generateCaptures(&picker);
        for (int i = 0; i < picker.count; ++i) EXPECT_FALSE(isSameMove(picker.moves[i], hash)) << c.hash;
        for (int i = 0; i < picker.deferredCount; ++i)
            EXPECT_FALSE(isSameMove(picker.deferredMoves[i], hash)) << c.hash;
        generateQuiets(&picker);
        for (int i = 0; i < picker.count; ++i) EXPECT_FALSE(isSameMove(picker.moves[i], hash)) << c.hash;
    }
}

TEST_F(GenerationTest, CastlingTargetsEnterTheKingSetWheneverThePathIsEmpty)
{
    // f1 is attacked, which the generator does not look at.
    setup("r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1");
    generateCaptures(&picker);
    const AttackSet& king = picker.attackSets[picker.attackSetCount - 1];
    EXPECT_EQ(king.square, E1);
    EXPECT_NE(king.targets & squareBit[G1], 0u);
    EXPECT_NE(king.targets & squareBit[C1], 0u);
    generateQuiets(&picker);
    const std::vector<std::string> quiets = listed();
    EXPECT_NE(std::find(quiets.begin(), quiets.end(), "e1g1"), quiets.end());
    EXPECT_NE(std::find(quiets.begin(), quiets.end(), "e1c1"), quiets.end());
}

TEST_F(GenerationTest, DoubleCheckGivesOnlySafeKingMoves)
{
    // Rook e8 and knight c3 both check the king on e2; the bishop could take the knight.
    setup("4r1k1/8/8/8/8/2n5/1B2K3/8 w - - 0 1");
    generateEvasions(&picker);
    std::set<std::string> moves;
    for (const std::string& m : listed()) moves.insert(m);
    EXPECT_EQ(moves, (std::set<std::string>{"e2f1", "e2f2", "e2d3", "e2f3", "e2d2"}));
}

TEST_F(GenerationTest, SingleCheckEvasionsCaptureBlockAndStep)
{
    // Rook a4 checks along the rank; the knight can block on b4 or d4.
    setup("4k3/8/8/8/r3K3/8/2N5/8 w - - 0 1");
    generateEvasions(&picker);
    std::set<std::string> moves;
    for (const std::string& m : listed()) moves.insert(m);
    EXPECT_TRUE(moves.count("c2a3") == 0);  // a3 is no block square
    EXPECT_TRUE(moves.count("c2b4"));       // block
    EXPECT_TRUE(moves.count("c2d4"));       // block
    EXPECT_FALSE(moves.count("e4d4"));      // along the rank, still attacked
    EXPECT_FALSE(moves.count("e4f4"));      // behind the king, seen through it
    EXPECT_TRUE(moves.count("e4e5"));
    for (int i = 1; i < picker.count; ++i) EXPECT_GE(getMoveScore(picker.moves[i - 1]), getMoveScore(picker.moves[i]));
}

TEST_F(GenerationTest, EvasionScoresAndOrder)
{
    // The rook on e5 (guarded by the d6 pawn) checks along the file. King
    // steps come first in generation and score as quiet moves (history 0);
    // the knight's capture wins the exchange, the queen's loses it, and the
    // queen's block on e2 loses the queen.
    setup("4k3/8/3p4/4r3/8/3N4/7Q/4K3 w - - 0 1");
    generateEvasions(&picker);
    const std::vector<std::string> expected = {"d3e5", "e1f2", "e1d2", "e1f1", "e1d1", "h2e5", "h2e2"};
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(scoreOf("d3e5"), 6 * 4 - 2);
    EXPECT_EQ(scoreOf("e1f2"), -24000);
    EXPECT_EQ(scoreOf("e1d1"), -24000);
    EXPECT_EQ(scoreOf("h2e5"), 6 * 4 - 5 - 28000);
    EXPECT_EQ(scoreOf("h2e2"), -28000 - 5);
    // Without the guard the queen's capture wins and keeps its plain score;
    // the block still loses the queen to the rook.
    setup("4k3/8/8/4r3/8/3N4/7Q/4K3 w - - 0 1");
    generateEvasions(&picker);
    EXPECT_EQ(scoreOf("h2e5"), 6 * 4 - 5);
    EXPECT_EQ(scoreOf("h2e2"), -28000 - 5);
    // A king that takes the checker scores as a capture by the king.
    setup("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    generateEvasions(&picker);
    EXPECT_EQ(scoreOf("e1e2"), 6 * 4 - 6);
    // A pawn on its seventh rank that blocks promotes; a queen the rook takes
    // falls behind the under-promotions, which need no exchange test.
    setup("K6r/2P5/8/8/8/8/8/7k w - - 0 1");
    generateEvasions(&picker);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a8b7", "a8a7", "c7c8r", "c7c8b", "c7c8n", "c7c8q"}));
    EXPECT_EQ(scoreOf("c7c8q"), 4000 - 32000);
    EXPECT_EQ(scoreOf("c7c8r"), -27996);
    EXPECT_EQ(scoreOf("c7c8n"), -27998);
}

TEST_F(GenerationTest, CheckingDoubleStepCanBeTakenEnPassant)
{
    setup("4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1");
    generateEvasions(&picker);
    EXPECT_EQ(scoreOf("e5d6"), 112);
    EXPECT_EQ(scoreOf("e4d5"), 0);
}

TEST_F(GenerationTest, EvasionListScoresTheHashMoveFirst)
{
    setup("4k3/8/8/8/r3K3/8/2N5/8 w - - 0 1", perft::parseMoveText("c2d4"));
    generateEvasions(&picker);
    ASSERT_GT(picker.count, 1);
    EXPECT_EQ(perft::moveText(picker.moves[0]), "c2d4");
    EXPECT_EQ(getMoveScore(picker.moves[0]), 32000);
}

TEST_F(GenerationTest, ChecksWithAndWithoutCaptures)
{
    const struct {
        const char* fen;
        bool captures;
        std::set<std::string> expected;
    } cases[] = {
        {"n3k3/8/8/1N6/8/8/8/R3K3 w - - 0 1", false, {"b5c7", "b5d6"}},
        {"n3k3/8/8/1N6/8/8/8/R3K3 w - - 0 1", true, {"b5c7", "b5d6", "a1a8"}},
        // Every move of the knight uncovers the rook.
        {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", false, {"e2c1", "e2c3", "e2d4", "e2f4", "e2g3"}},
        // Pawn pushes that check, and no pawn capture or promotion.
        {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", false, {"d6d7"}},
        // Castling long checks through the rook landing on d1; short does not.
        {"3k4/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, {"e1c1", "a1a8", "a1d1", "h1h8"}},
        {"2k5/8/8/8/8/8/8/R3K3 w Q - 0 1", false, {"a1a8", "a1c1"}},
        // A bishop uncovered by the pawn's push, and the push that checks itself.
        {"7k/8/8/8/8/2P5/1B6/K7 w - - 0 1", false, {"c3c4"}},
    };
    for (const auto& c : cases) {
        setup(c.fen);
        generateCaptures(&picker);
        generateChecks(&picker, c.captures);
        std::set<std::string> moves;
        for (const std::string& m : listed()) moves.insert(m);
        EXPECT_EQ(moves, c.expected) << c.fen << (c.captures ? " with captures" : "");
    }
}

TEST_F(GenerationTest, CastlingThatChecksIsACheck)
{
    setup("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    generateCaptures(&picker);
    generateChecks(&picker, false);
    const std::vector<std::string> moves = listed();
    EXPECT_NE(std::find(moves.begin(), moves.end(), "e1g1"), moves.end());
}

TEST_F(GenerationTest, PinnedPieces)
{
    const struct {
        const char* fen;
        Color pinner;
        Bitboard expected;
    } cases[] = {
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", BLACK, squareBit[E2]},
        {"4k3/4r3/8/8/8/4B3/4N3/4K3 w - - 0 1", BLACK, 0},  // two pieces in between
        {"4k3/4r3/8/8/4b3/8/4N3/4K3 w - - 0 1", BLACK, 0},  // own piece blocks
        {"4k3/8/8/b7/8/8/3P4/4K3 w - - 0 1", BLACK, squareBit[D2]},
        {"4k3/8/8/b7/8/8/3P4/4K3 w - - 0 1", WHITE, 0},
        {"q3k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, 0},  // no piece in between
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(perft::setup(holder, c.fen)) << c.fen;
        EXPECT_EQ(getPinnedPieces(&holder->position, c.pinner), c.expected) << c.fen;
    }
}

TEST_F(GenerationTest, ReachersOfASquare)
{
    ASSERT_TRUE(perft::setup(holder, "4k3/8/8/8/8/8/3PP3/1N2K2R w K - 0 1"));
    const Position* pos = &holder->position;
    EXPECT_EQ(reachersOf(pos, E4, WHITE), squareBit[E2]);  // double step
    EXPECT_EQ(reachersOf(pos, D3, WHITE), squareBit[D2]);  // single step
    EXPECT_EQ(reachersOf(pos, F1, WHITE), squareBit[E1] | squareBit[H1]);
    EXPECT_EQ(reachersOf(pos, C3, WHITE), squareBit[B1]);
    EXPECT_EQ(reachersOf(pos, E3, BLACK), 0u);
}

TEST_F(GenerationTest, PassedPawnTests)
{
    ASSERT_TRUE(perft::setup(holder, "4k3/8/8/2p5/8/8/1P5P/4K3 w - - 0 1"));
    const Position* pos = &holder->position;
    EXPECT_FALSE(isPassedPawn(B2, B2, pos));  // c5 stands ahead on the next file
    EXPECT_TRUE(isPassedPawn(H2, H2, pos));
    EXPECT_TRUE(isPassedPawn(B2, B6, pos));   // target beyond the blocker
    EXPECT_FALSE(isPassedPawn(E1, E1, pos));  // no pawn there
    EXPECT_FALSE(isPassedPawn(C5, C5, pos));  // b2 stands ahead of it
    EXPECT_TRUE(isPassedPawnSquare(pos, D4, WHITE) == false);
    EXPECT_TRUE(isPassedPawnSquare(pos, F4, WHITE));
}

}  // namespace
