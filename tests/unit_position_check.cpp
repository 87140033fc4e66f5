/*
 * Tests two functions that report a wrong position field by its name: findPositionInconsistency
 * judges one position alone, firstPositionDifference compares two. The fixture loads a FEN into
 * its holder; the tests copy that position, damage one field of the copy and expect the field's
 * name back, or a null pointer where nothing is wrong. With CORVINA_DEBUG defined, a further test
 * expects the process to die with a given message once an invariant is broken.
 */
#include <gtest/gtest.h>

#include <functional>

#include "board/assertions.h"
#include "board/move_picker.h"
#include "board/position_check.h"
#include "search/hash.h"
#include "tools/support/perft.h"

namespace {

struct PositionCheck : ::testing::Test {
    static void SetUpTestSuite() { initializeBoardForTests(); }
    perft::ThreadHolder holder;

    Position& setup(const char* fen)
    {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a FEN that fails to
        // load is recorded and the test runs on.
        EXPECT_TRUE(perft::setup(holder, fen)) << fen;
        return holder->position;
    }
};

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The text in field must equal the returned name exactly; apply damages the position in place.
struct Corruption {
    const char* field;
    std::function<void(Position&)> apply;
};

// Each corruption of a field kept by differences is named by the check.
const Corruption corruptions[] = {
    {"allPieces", [](Position& p) { p.allPieces ^= 1ULL << 40; }},
    {"colorPieces", [](Position& p) { p.colorPieces[BLACK] ^= 1ULL << 40; }},
    {"pieceBitboards", [](Position& p) { p.pieceBitboards[WHITE_KNIGHT] ^= 1ULL << 40; }},
    {"kingSquare", [](Position& p) { p.kingSquare[WHITE] = D1; }},
    {"pieceCount", [](Position& p) { ++p.pieceCount[BLACK]; }},
    {"pawnCount", [](Position& p) { --p.pawnCount[WHITE]; }},
    {"materialCounts", [](Position& p) { p.materialCounts += 1; }},
    {"phaseWeight", [](Position& p) { p.phaseWeight += 2; }},
    {"gamePhase", [](Position& p) { p.gamePhase += 1; }},
    {"pstScore", [](Position& p) { p.pstScore = PackedScore(std::uint32_t(p.pstScore) + 1); }},
    {"hashValue", [](Position& p) { p.hashValue ^= 1; }},
    {"pawnHashValue", [](Position& p) { p.pawnHashValue ^= 1; }},
};

TEST_F(PositionCheck, ConsistentPositionsPassAndEveryCorruptedFieldIsNamed)
{
    const Position& pos = setup(KIWIPETE);
    EXPECT_EQ(findPositionInconsistency(pos), nullptr);
    for (const Corruption& c : corruptions) {
        // A fresh copy each round keeps a single field wrong, so an earlier corruption cannot
        // supply the name.
        Position broken = pos;
        c.apply(broken);
        const char* field = findPositionInconsistency(broken);
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_STREQ(field, c.field);
        EXPECT_STREQ(firstPositionDifference(broken, pos), c.field);
    }
    EXPECT_EQ(firstPositionDifference(pos, pos), nullptr);
}

// The record fields that are not derived still count as differences.
TEST_F(PositionCheck, DifferencesOfTheGameStateAreNamed)
{
    const Position& pos = setup(KIWIPETE);
    Position other = pos;
    // a3 is empty in this FEN. The bitboards stay equal, so only comparing the board array can
    // reveal the change.
    other.board[A3] = WHITE_PAWN;
    EXPECT_STREQ(firstPositionDifference(other, pos), "board");
    // Restores the copy; a leftover difference could be named instead of the next one.
    other = pos;
    other.castlingRights = 1;
    EXPECT_STREQ(firstPositionDifference(other, pos), "castlingRights");
    other = pos;
    ++other.halfMoveClock;
    EXPECT_STREQ(firstPositionDifference(other, pos), "halfMoveClock");
    other = pos;
    ++other.moveNumber;
    EXPECT_STREQ(firstPositionDifference(other, pos), "moveNumber");
}

#ifdef CORVINA_DEBUG
using PositionCheckDeathTest = PositionCheck;

// The debug configuration stops at a broken invariant instead of searching on.
TEST_F(PositionCheckDeathTest, DebugBuildStopsAtBrokenInvariants)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style runs the test again in a child process for each EXPECT_DEATH, so this
    // setup happens there too. Damage done inside a death statement stays in that child.
    setup(KIWIPETE);
    // A picker beyond its list.
    EXPECT_DEATH(
        {
            MovePicker picker;
            initMoveList(&picker, &holder->position);
            picker.count = MAX_PICKER_MOVES + 1;
            nextMove(&picker);
        },
        "assertion failed");
    // A table entry that cannot hold the depth.
    EXPECT_DEATH(
        {
            TranspositionTable table{};
            allocateTranspositionTable(&table, 10);
            ttStore(&table, 1, 0, 300, NO_MOVE, BOUND_EXACT);
        },
        "assertion failed");
    // A move that does not restore the position it was made on.
    EXPECT_DEATH(
        {
            SearchThread* t = holder.get();
            saveUndo(t);
            makeMove(t, perft::parseMoveText("e2a6"));
            t->plyRecords[t->ply - 1].castlingBefore = 0;
            unmakeMove(t);
        },
        "position check failed restoring");
}
#endif

}  // namespace
