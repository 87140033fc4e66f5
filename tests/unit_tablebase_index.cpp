// Tablebase index layer: the square and king-pair tables, the run-time rank
// and base tables with their known totals, the enumerators, the worked
// numbers of the index functions and en-passant codes, the entry counts of
// all 880 table sides, and the invariances every index function must keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tablebase/descriptor.h"
#include "tablebase/en_passant_codes.h"
#include "tablebase/index_enumerators.h"
#include "tablebase/index_functions.h"
#include "tablebase/index_tables.h"
#include "tablebase/memory.h"
#include "tablebase_index_support.h"

#include <unistd.h>

namespace {

using tbtest::indexOf;
using tbtest::Material;
using tbtest::parseMaterial;
using tbtest::tableOf;
using tbtest::TablePosition;

// The fixture prepares the board and index tables once, before the suite's first test, because the
// tests below read them as global state. A new test that touches squareRanks, the base tables or
// an index function has to use TEST_F with this class. With a plain TEST it would depend on
// another test having run the set-up first.
class TablebaseIndexTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeOnceForTests<initializeBoardForTests, buildIndexTables>(); }
};

// --- tables -----------------------------------------------------------------

TEST_F(TablebaseIndexTest, KingPairTablesNumberEachPairOnce)
{
    // Both numberings are checked by one loop. They differ in how far symmetry folds the board:
    // 1806 pairs remain when the first king is only brought to files a-d, as pawns require, and
    // 462 when it is brought into the a1-d1-d4 triangle.
    struct Board {
        const index_tables_detail::KingPairTable* pairs;
        int count;
    };
    for (const Board& b : {Board{&KING_PAIRS_1806, 1806}, Board{&KING_PAIRS_462, 462}}) {
        std::vector<int> seen(size_t(b.count), 0);
        // Starting at -1 makes the first pair met take number 0. Together with the step of exactly
        // one below and the final count, this shows that the numbers 0 to count - 1 occur once
        // each, with no gap.
        int previous = -1, numbered = 0;
        for (int k1 = 0; k1 < 64; ++k1) {
            for (int k2 = 0; k2 < 64; ++k2) {
                const int p = (*b.pairs)[k1][k2];
                if (p == NO_KING_PAIR) continue;
                ASSERT_GE(p, 0);
                ASSERT_LT(p, b.count);
                EXPECT_EQ(p, previous + 1) << "pairs are numbered in ascending square order";
                previous = p;
                ++seen[size_t(p)];
                ++numbered;
                // Kings on the same or neighbouring squares have distance 0 or 1, so such a pair
                // must have no number.
                EXPECT_GT(squareDistance[k1][k2], 1) << k1 << " " << k2;
            }
        }
        EXPECT_EQ(numbered, b.count);
    }
    // The first pair is a1 and c1, since a1 and b1 are too near to a king on a1. The 54 for a1 and
    // c8 follows likewise: c8 is square 58, and the four squares a1, b1, a2 and b2 below it are
    // left out.
    EXPECT_EQ(KING_PAIRS_1806[A1][C1], 0);
    EXPECT_EQ(KING_PAIRS_462[A1][C1], 0);
    // With the first king on the long diagonal, only squares on or below that diagonal are
    // numbered for the second, so a3 has no number. That leaves a1 with 36 - 3 = 33 partners. For
    // b1 the ten squares d1-h1 and d2-h2 come first, hence 33 + 10 = 43 for a3.
    EXPECT_EQ(KING_PAIRS_462[A1][A3], NO_KING_PAIR);
    EXPECT_EQ(KING_PAIRS_462[B1][A3], 43);
    EXPECT_EQ(KING_PAIRS_1806[A1][C8], 54);
    EXPECT_EQ(KING_PAIRS_1806[E1][A3], NO_KING_PAIR);  // own king on files e-h
    EXPECT_EQ(KING_PAIRS_1806[D8][H8], 1805);
    EXPECT_EQ(KING_PAIRS_462[D4][H8], 461);
}

TEST_F(TablebaseIndexTest, SquareTablesHoldTheirMasks)
{
    int triangle = 0;
    for (int s = 0; s < 64; ++s) {
        // The masks are applied with exclusive or. FILE_MIRROR_MASK may change only the file, as a
        // pawn's rank must survive, while QUADRANT_MASK may change both and brings the square into
        // the a1-d4 quarter.
        EXPECT_LE(fileOf(s ^ FILE_MIRROR_MASK[s]), 3);
        EXPECT_EQ(rankOf(s ^ FILE_MIRROR_MASK[s]), rankOf(s));
        EXPECT_LE(fileOf(s ^ QUADRANT_MASK[s]), 3);
        EXPECT_LE(rankOf(s ^ QUADRANT_MASK[s]), 3);
        // The diagonal mirror undoes itself, and the squares it leaves in place must be exactly
        // those with OFF_DIAGONAL equal to 0.
        EXPECT_EQ(DIAGONAL_MIRROR[DIAGONAL_MIRROR[s]], s);
        EXPECT_EQ(OFF_DIAGONAL[s] == 0, DIAGONAL_MIRROR[s] == s);
        triangle += IN_TRIANGLE[s];
    }
    EXPECT_EQ(triangle, 10);
    for (int s : {A1, B1, C1, D1, B2, C2, D2, C3, D3, D4}) EXPECT_EQ(IN_TRIANGLE[s], 1);
    EXPECT_EQ(ON_OR_BELOW_DIAGONAL[H1], 1);
    EXPECT_EQ(ON_OR_BELOW_DIAGONAL[A8], 0);
    EXPECT_EQ(DIAGONAL_MIRROR[B1], A2);
    // Exclusive or with 56 turns the rank over and keeps the file, for example a2 (8) to a7 (48).
    EXPECT_EQ(INVERT_MASK[1], 56);
}

TEST_F(TablebaseIndexTest, AllowedSquaresAndRanks)
{
    // A count is the squares left when the king's own square and certain squares attacking it are
    // removed. For a pawn and a king on e4 these are e4, d3 and f3, so 48 - 3 = 45. The free pawn
    // loses only e4, giving 47. The queen loses e4 and its eight neighbours, giving 64 - 9 = 55;
    // more distant checks along a line are not excluded here.
    EXPECT_EQ(allowedSquareCounts[PLACE_PAWN][E4], 45);
    EXPECT_EQ(allowedSquareCounts[PLACE_PAWN_FREE][E4], 47);
    EXPECT_EQ(allowedSquareCounts[PLACE_KNIGHT][A1], 61);
    EXPECT_EQ(allowedSquareCounts[PLACE_QUEEN][E4], 55);
    EXPECT_EQ(allowedSquareCounts[PLACE_ROOK][H8], 61);
    EXPECT_EQ(allowedSquareCounts[PLACE_QUEEN][H8], 60);
    // A pawn on a7 or c7 attacks b8 and is refused, while one on b7 stands in front of the king
    // and is kept. With the king on a8 only b7 attacks it, which checks that the edge of the board
    // does not wrap round to the h-file.
    EXPECT_EQ(squareRanks[PLACE_PAWN][B8][A7], NOT_ALLOWED);
    EXPECT_EQ(squareRanks[PLACE_PAWN][B8][C7], NOT_ALLOWED);
    EXPECT_NE(squareRanks[PLACE_PAWN][B8][B7], NOT_ALLOWED);
    EXPECT_EQ(squareRanks[PLACE_PAWN][A8][B7], NOT_ALLOWED);
    EXPECT_NE(squareRanks[PLACE_PAWN][A8][A7], NOT_ALLOWED);
    EXPECT_EQ(squareRanks[PLACE_PAWN][A8][A2], 0);
    EXPECT_EQ(squareRanks[PLACE_KNIGHT][A1][A1], NOT_ALLOWED);
    EXPECT_EQ(squareRanks[PLACE_KNIGHT][A1][B1], 0);
    // Ranks run densely over the allowed squares.
    for (int kind = 0; kind < PLACEMENT_KINDS; ++kind) {
        for (int king = 0; king < 64; ++king) {
            // The expected rank advances only on allowed squares, so one skipped or repeated rank
            // shows at once, and the last value must equal the count used as a multiplier
            // elsewhere.
            int next = 0;
            for (int s = 0; s < 64; ++s) {
                if (squareRanks[kind][king][s] != NOT_ALLOWED) {
                    EXPECT_EQ(squareRanks[kind][king][s], next++);
                }
            }
            EXPECT_EQ(next, allowedSquareCounts[kind][king]);
        }
    }
}

TEST_F(TablebaseIndexTest, BaseTotalsAreTheKnownNumbers)
{
    // The position in the array is the placement kind: 0 the free pawn, 1 the pawn, then knight,
    // bishop, rook and queen. The first number can be checked by hand: 1806 pairs times 48 pawn
    // squares is 86688, and each king stands on a pawn square in 1338 pairs, so 86688 - 2 * 1338 =
    // 84012.
    const std::int64_t one1806[6] = {84012, 81664, 102748, 106500, 105684, 100212};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(onePieceTotals1806[k], one1806[k]) << k;
    // The 462 board has no entries for kinds 0 and 1, because pawns do not allow the diagonal and
    // rank symmetries. The list therefore starts at kind 2.
    const std::int64_t one462[4] = {26282, 27243, 27036, 25635};
    for (int k = 2; k < 6; ++k) EXPECT_EQ(onePieceTotals462[k], one462[k - 2]) << k;
    // Kinds are given in descending order, the larger first, as in [5][1] for queen and pawn. The
    // loops of the next test run over the same half of the array.
    EXPECT_EQ(twoPieceTotals1806[0][0], 1912372);
    EXPECT_EQ(twoPieceTotals1806[1][1], 1806671);
    EXPECT_EQ(twoPieceTotals1806[5][1], 4533584);
    EXPECT_EQ(twoPieceTotals1806[2][2], 2874826);
    EXPECT_EQ(twoPieceTotals1806[5][5], 2732826);
    EXPECT_EQ(twoPieceTotals462[2][2], 735304);
    EXPECT_EQ(twoPieceTotals462[5][5], 699072);
    EXPECT_EQ(threePieceTotals1806[0][0][0], 28388716);
    EXPECT_EQ(threePieceTotals1806[1][1][1], 26061704);
    EXPECT_EQ(threePieceTotals1806[2][2][2], 52729628);
    EXPECT_EQ(threePieceTotals1806[3][3][2], 175872900);
    EXPECT_EQ(threePieceTotals1806[5][4][3], 346191120);
    EXPECT_EQ(threePieceTotals462[2][2][2], 13486227);
    EXPECT_EQ(threePieceTotals462[3][3][2], 44983620);
    EXPECT_EQ(threePieceTotals462[5][4][3], 88558020);
}

TEST_F(TablebaseIndexTest, BaseTablesStartAtZeroAndGrowWithThePair)
{
    int tables = 0;
    // A base is the number of placements counted before a king pair. Hence the first is 0,
    // neighbours may be equal but never fall, and the last lies below the total because the last
    // pair has placements of its own. The failing assertion leaves only the lambda, so a null
    // table also lowers the count compared at the end.
    auto check = [&](const std::int64_t* base, int board, std::int64_t total) {
        ASSERT_NE(base, nullptr);
        ++tables;
        EXPECT_EQ(base[0], 0);
        for (int p = 1; p < board; ++p) EXPECT_LE(base[p - 1], base[p]);
        EXPECT_LT(base[board - 1], total);
    };
    for (int x = 0; x < 6; ++x) {
        check(onePieceBases1806[x], 1806, onePieceTotals1806[x]);
        if (x >= 2) check(onePieceBases462[x], 462, onePieceTotals462[x]);
        // Kind 0 is combined only with itself, so the inner loops start at 1 for every other kind.
        for (int y = (x == 0 ? 0 : 1); y <= x; ++y) {
            check(twoPieceBases1806[x][y], 1806, twoPieceTotals1806[x][y]);
            if (y >= 2) check(twoPieceBases462[x][y], 462, twoPieceTotals462[x][y]);
            for (int z = (x == 0 ? 0 : 1); z <= y; ++z) {
                check(threePieceBases1806[x][y][z], 1806, threePieceTotals1806[x][y][z]);
                if (z >= 2) check(threePieceBases462[x][y][z], 462, threePieceTotals462[x][y][z]);
            }
        }
    }
    // One-man tables give 6 + 4, two-man tables 16 + 10 and three-man tables 36 + 20, together 92.
    // The first number of each sum is for the 1806 board and the second for the 462 board.
    EXPECT_EQ(tables, 92);
    EXPECT_EQ(twoPieceBases1806[1][0], nullptr);  // free pawns stay among themselves
}

TEST_F(TablebaseIndexTest, SecondBuildChangesNothing)
{
    // The base pointer is compared as well as a total. A second build that allocated again could
    // leave equal numbers behind but would make pointers taken earlier stale.
    const SquareRankBlock ranks = squareRanks[PLACE_ROOK];
    const std::int64_t* bases = threePieceBases462[5][4][3];
    const std::int64_t total = threePieceTotals1806[5][4][3];
    buildIndexTables();
    EXPECT_EQ(squareRanks[PLACE_ROOK], ranks);
    EXPECT_EQ(threePieceBases462[5][4][3], bases);
    EXPECT_EQ(threePieceTotals1806[5][4][3], total);
}

TEST(TablebaseMemory, FailedAllocationEndsTheProgramWithItsMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator reports oversized requests itself";
#else
    // A request for no bytes must still give a block that is not null and can be passed to
    // std::free, so callers need no special case for it.
    void* block = allocTablebaseMemory(0);
    EXPECT_NE(block, nullptr);
    std::free(block);
    // The message goes to standard output; the child sends it to the error stream for the check.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            allocTablebaseMemory(SIZE_MAX - 4096);
        },
        ::testing::ExitedWithCode(1), "\\*\\*\\* Cannot allocate [0-9]+ bytes of memory");
#endif
}

// --- enumerators --------------------------------------------------------------

TEST_F(TablebaseIndexTest, PawnEnumeratorStartsAtZero)
{
    // The additional parentheses around the call are needed: without them the preprocessor would
    // split the macro's arguments at the commas of the template list. The value is 0 because a1
    // and c1 are the first king pair and a2 is the first pawn square.
    EXPECT_EQ((enumerate<1806, false, PLACE_PAWN>(A1, {A2}, C1)), 0u);
}

TEST_F(TablebaseIndexTest, KnightEnumeratorOnPawnlessBoardIsDense)
{
    // The vector has one counter for each number up to the knight's total on the 462 board. Every
    // placement must hit a counter inside it, and each counter must end at 1, so the numbering has
    // neither gaps nor collisions.
    std::vector<int> seen(26282, 0);
    for (int k1 = 0; k1 < 64; ++k1)
        for (int k2 = 0; k2 < 64; ++k2) {
            if (KING_PAIRS_462[k1][k2] == NO_KING_PAIR) continue;
            for (int n = 0; n < 64; ++n) {
                // These are the two reasons for leaving a square out: the first king stands on it,
                // or the rank table of the second king refuses it, being that king's square or a
                // knight's move away from it.
                if (n == k1 || squareRanks[PLACE_KNIGHT][k2][n] == NOT_ALLOWED) continue;
                const std::uint32_t v = enumerate<462, false, PLACE_KNIGHT>(k1, {n}, k2);
                ASSERT_LT(v, 26282u);
                ++seen[v];
            }
        }
    for (int v = 0; v < 26282; ++v) ASSERT_EQ(seen[size_t(v)], 1) << v;
}

TEST_F(TablebaseIndexTest, EnumeratorsTakeLikeMenInAnyOrder)
{
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        // The squares are not filtered, so men may coincide or the placement may be illegal. That
        // does not matter here, as only the equality between two orders of like men is compared.
        const int k1 = D4, k2 = int(random() % 64), a = int(random() % 64), b = int(random() % 64),
                  c = int(random() % 64);
        EXPECT_EQ((enumerate<462, false, PLACE_BISHOP, PLACE_BISHOP>(k1, {a, b}, k2)),
                  (enumerate<462, false, PLACE_BISHOP, PLACE_BISHOP>(k1, {b, a}, k2)));
        EXPECT_EQ((enumerate<462, false, PLACE_KNIGHT, PLACE_KNIGHT, PLACE_KNIGHT>(k1, {a, b, c}, k2)),
                  (enumerate<462, false, PLACE_KNIGHT, PLACE_KNIGHT, PLACE_KNIGHT>(k1, {c, a, b}, k2)));
    }
}

TEST_F(TablebaseIndexTest, FlippedEnumeratorMatchesPlainOnMirroredSquares)
{
    for (int k1 = 0; k1 < 64; ++k1)
        for (int k2 = 0; k2 < 64; ++k2) {
            if (KING_PAIRS_1806[k1][k2] == NO_KING_PAIR) continue;
            // The step of 5 takes ten pawn squares from 8 to 53 for each king pair, which touches
            // every pawn rank without running through all 48.
            for (int p = 8; p < 56; p += 5)
                ASSERT_EQ((enumerate<1806, true, PLACE_PAWN>(k1 ^ 56, {p ^ 56}, k2 ^ 56)),
                          (enumerate<1806, false, PLACE_PAWN>(k1, {p}, k2)));
        }
}

TEST_F(TablebaseIndexTest, OwnKingSquareIsSkippedNotCounted)
{
    // Black king h8: the rook may stand on a1 and b1, the white king on b1.
    const std::uint32_t onA1 = enumerate<462, false, PLACE_ROOK>(B1, {A1}, H8);
    // Since b1 is occupied by the first king it consumes no number, and c1 follows a1 directly.
    EXPECT_EQ((enumerate<462, false, PLACE_ROOK>(B1, {C1}, H8)), onA1 + 1);
    // The pair's placements follow each other densely.
    const std::uint32_t first = enumerate<1806, false, PLACE_QUEEN, PLACE_PAWN>(A1, {B1, A2}, C8);
    // The last man listed varies fastest: moving the pawn from a2 to b2 adds one.
    EXPECT_EQ((enumerate<1806, false, PLACE_QUEEN, PLACE_PAWN>(A1, {B1, B2}, C8)), first + 1);
    // A pawn on b7 or d7 would attack c8, so 48 - 2 = 46 pawn squares remain. Moving the queen
    // from b1 to c1 with the pawn back on a2 passes over all of them and adds 46. King and queen
    // stand on the first rank here, so they take no pawn square away.
    const std::uint32_t pawns = allowedSquareCounts[PLACE_PAWN][C8];
    EXPECT_EQ((enumerate<1806, false, PLACE_QUEEN, PLACE_PAWN>(A1, {C1, A2}, C8)), first + pawns);
}

// --- ranges and entry counts --------------------------------------------------

// The layout behind a side's numbering (the white member's for the
// black member of a symmetric table with pawns).
index_layout::Layout layoutOf(const char* signature, int side)
{
    // A mirrored member has no numbering of its own to describe, so its layout is replaced by that
    // of side 0.
    const index_layout::Layout own = index_layout::makeLayout(signature, side);
    return own.mirroredMember ? index_layout::makeLayout(signature, 0) : own;
}

std::int64_t leadTotalOf(const index_layout::Layout& l) { return pieceTotal(l.board, l.lead.count, l.lead.kinds); }

TEST_F(TablebaseIndexTest, WorkedRowsOfIndexFunctions)
{
    // Each row states that the range is the lead total times all digits. For kqpkr with side 1
    // that is 105684 * 60 * 48 = 304369920. A lead total of 462 means that the king pair alone
    // leads. A pair of like men counts as one digit, for example 60 * 59 / 2 = 1770 for two
    // bishops, or 48 * 47 / 2 = 1128 for two pawns.
    struct Row {
        const char* signature;
        int side;
        std::int64_t leadTotal;
        std::vector<std::int64_t> digits;  // most significant first
        std::int64_t range;
    };
    const Row rows[] = {
        {"kpk", 0, 81664, {}, 81664},
        {"kpk", 1, 84012, {}, 84012},
        {"knk", 0, 26282, {}, 26282},
        {"knk", 1, 462, {62}, 28644},
        {"kbnk", 1, 462, {62, 61}, 1747284},
        {"kqpk", 1, 84012, {61}, 5124732},
        {"kbkp", 1, 81664, {61}, 4981504},
        {"kqpkr", 0, 4533584, {60}, 272015040},
        {"kqpkr", 1, 105684, {60, 48}, 304369920},
        {"kppkq", 1, 100212, {1128}, 113039136},
        {"kqrkbb", 0, 1500642, {1770}, 2656136340},
        {"kqrkbb", 1, 789885, {60, 59}, 2796192900},
        {"kqnkbp", 0, 5706344, {48, 59}, 16160366208},
        {"krnkpp", 1, 1806671, {60, 59}, 6395615340},
        {"kbbnkn", 1, 26282, {1770, 61}, 2837667540},
        {"kbnnkn", 1, 26282, {61, 1770}, 2837667540},
        {"kbbnkp", 1, 81664, {1830, 59}, 8817262080},
        {"kqrbkq", 0, 88558020, {59}, 5224923180},
        {"kqrbkq", 1, 25635, {61, 60, 59}, 5535621900},
        {"krk", 0, 27036, {}, 27036},
        {"kqk", 0, 25635, {}, 25635},
    };
    for (const Row& r : rows) {
        const index_layout::Layout l = layoutOf(r.signature, r.side);
        EXPECT_EQ(leadTotalOf(l), r.leadTotal) << r.signature << " " << r.side;
        ASSERT_EQ(size_t(l.digitCount), r.digits.size()) << r.signature << " " << r.side;
        for (int d = 0; d < l.digitCount; ++d)
            EXPECT_EQ(l.digitRange[d], r.digits[size_t(d)]) << r.signature << " " << d;
        EXPECT_EQ(indexRange(r.signature, r.side), r.range) << r.signature << " " << r.side;
    }
}

TEST_F(TablebaseIndexTest, WorkedRowsOfEnPassantRegions)
{
    // The en-passant region is appended behind the ordinary numbers, and its size is lead total
    // times digits times inner range. For kbpkbp that is 106500 * 57 * 14 = 84987000. The 14 are
    // the ordered pairs of neighbouring files for capturer and captured pawn. A further pawn has
    // 44 squares, as the two pawns and the target and origin squares are taken from 48, and one on
    // the other side then has 43.
    struct Row {
        const char* signature;
        int side;
        std::int64_t regionStart;
        std::int64_t leadTotal;
        std::vector<std::int64_t> digits;
        std::int64_t innerRange;
        std::int64_t region;
    };
    const Row rows[] = {
        {"kpkp", 0, 3838208, 1806, {}, 14, 25284},
        {"knpkp", 0, 4648581LL * 47, 102748, {}, 14, 1438472},
        {"kppkp", 0, 1806671LL * 46, 1806, {}, 14 * 44, 1112496},
        {"kbpkbp", 0, 4817128LL * 2773, 106500, {57}, 14, 84987000},
        {"kqpkbp", 1, 4817128LL * 2773, 106500, {57}, 14, 84987000},
        {"kppkpp", 0, 1806671LL * 1035, 1806, {}, 14 * 44 * 43, 47837328},
    };
    for (const Row& r : rows) {
        const index_layout::Layout l = layoutOf(r.signature, r.side);
        ASSERT_TRUE(l.enPassant) << r.signature;
        EXPECT_EQ(leadTotalOf(l) * l.digitProduct, r.regionStart) << r.signature;
        // The board is always the 1806 one here, since an en-passant position has pawns.
        EXPECT_EQ(pieceTotal(1806, l.epLead.count, l.epLead.kinds), r.leadTotal) << r.signature;
        ASSERT_EQ(size_t(l.epDigitCount), r.digits.size()) << r.signature;
        for (int d = 0; d < l.epDigitCount; ++d) EXPECT_EQ(l.epDigitRange[d], r.digits[size_t(d)]) << r.signature;
        EXPECT_EQ(l.epInnerRange, r.innerRange) << r.signature;
        EXPECT_EQ(indexRange(r.signature, r.side) - r.regionStart, r.region) << r.signature;
    }
    EXPECT_EQ(tableOf("kpkp").entryCount[0], 3838208 + 25284);
    // This table stores one entry fewer than its range, so range and entry count must not be
    // treated as the same number. The kpkp and kbpkbp counts do equal their ranges.
    EXPECT_EQ(tableOf("kppkp").entryCount[0], 1806671LL * 46 + 1112496 - 1);
    EXPECT_EQ(tableOf("kbpkbp").entryCount[0], 13442882944);
}

// The sides whose files end before the range does (the rest is positions
// that cannot occur with that side to move).
const std::set<std::pair<std::string, int>>& shorterSides()
{
    // The set is built on the first call and shared afterwards. Its keys are signature and side, 0
    // for white and 1 for black, so a table can be listed for either side or for both, as kqrkqr
    // is.
    static const std::set<std::pair<std::string, int>> sides = [] {
        std::set<std::pair<std::string, int>> s;
        const char* white[] = {
            "krk",    "kqk",    "krkp",   "kqkp",   "kbnk",   "krpk",   "krrk",   "kqpk",   "kqrk",   "kqqk",
            "kppkp",  "kbnkp",  "kbnkn",  "kbnkb",  "kbnkr",  "kbnkq",  "krpkp",  "krrkp",  "kqpkp",  "kqrkp",
            "kqrkn",  "kqrkb",  "kqrkr",  "kqrkq",  "kqqkp",  "kbnpk",  "kbnnk",  "kbbnk",  "krppk",  "krnnk",
            "krbnk",  "krbbk",  "krrpk",  "krrrk",  "kqppk",  "kqnnk",  "kqbnk",  "kqbbk",  "kqrpk",  "kqrnk",
            "kqrbk",  "kqrrk",  "kqqpk",  "kqqrk",  "kqqqk",  "kbnknn", "kqrknn", "kqrkbb", "kqrkrr", "kbnkbn",
            "kqrkqr", "kqrkbn", "kqrkrn", "kqrkrb", "kqrkqn", "kqrkqb", "kppkpp", "kbnkpp", "kbnknp", "kbnkbp",
            "krpkpp", "krrkpp", "kqpkpp", "kqrkpp", "kqrknp", "kqrkbp", "kqrkrp", "kqrkqp", "kqqkpp", "kbnnkn",
            "kbbnkn", "krnnkn", "krbbkn", "kqnnkn", "kqbbkn", "kqrrkn", "kqqrkn", "kbnnkb", "kbbnkb", "krnnkb",
            "krbbkb", "kqnnkb", "kqbbkb", "kqrrkb", "kqqrkb", "kbnnkr", "kbbnkr", "krnnkr", "krbbkr", "kqnnkr",
            "kqbbkr", "kqrrkr", "kqqrkr", "kbnnkq", "kbbnkq", "krnnkq", "krbbkq", "kqnnkq", "kqbbkq", "kqrrkq",
            "kqqrkq", "krbnkn", "kqbnkn", "kqrnkn", "kqrbkn", "krbnkb", "kqbnkb", "kqrnkb", "kqrbkb", "krbnkr",
            "kqbnkr", "kqrnkr", "kqrbkr", "krbnkq", "kqbnkq", "kqrnkq", "kqrbkq", "kpppkp", "knppkp", "kbppkp",
            "kbnpkp", "kbnnkp", "kbbnkp", "krppkp", "krnnkp", "krbnkp", "krbbkp", "krrpkp", "krrrkp", "kqppkp",
            "kqnnkp", "kqbnkp", "kqbbkp", "kqrpkp", "kqrnkp", "kqrbkp", "kqrrkp", "kqqpkp", "kqqrkp", "kqqqkp",
            "kbnpkn", "kqrpkn", "kbnpkb", "kqrpkb", "kbnpkr", "kqrpkr", "kbnpkq", "kqrpkq"};
        const char* black[] = {"kppkr",  "kppkq",  "kbbkbn", "krrkbn", "kqqkbn", "kqqkqr", "kbnkbn", "kqrkqr",
                               "krnkbn", "krbkbn", "kqnkbn", "kqbkbn", "kqrkbn", "kppkpp", "krpkbn", "krnkrp",
                               "krbkrp", "krrkrp", "kqpkbn", "kqnkrp", "kqnkqp", "kqbkrp", "kqbkqp", "kqrkrp",
                               "kqrkqp", "kqqkrp", "kqqkqp", "kpppkr", "kpppkq"};
        for (const char* w : white) s.insert({w, 0});
        for (const char* b : black) s.insert({b, 1});
        return s;
    }();
    return sides;
}

TEST_F(TablebaseIndexTest, EntryCountsAreRangesOrListedShorterCounts)
{
    // A set drops duplicates silently, so the size is checked before the list is used to choose
    // the comparison.
    ASSERT_EQ(shorterSides().size(), 177u);
    int equal = 0, shorter = 0;
    for (int id = 1; id <= TABLEBASE_COUNT; ++id) {
        const TablebaseDescriptor& t = tablebaseDescriptors[id];
        for (int side = 0; side < 2; ++side) {
            const std::int64_t range = indexRange(t.signature, side);
            if (shorterSides().count({t.signature, side})) {
                // A listed side must be strictly shorter, otherwise its entry in the list would be
                // out of date, but still hold more than nine tenths of the range. For krk the
                // range is 27036, the bound 24332 and the stored count 27030.
                EXPECT_GT(range, t.entryCount[side]) << t.signature << " " << side;
                EXPECT_GT(t.entryCount[side], range * 9 / 10) << t.signature << " " << side;
                ++shorter;
            } else {
                EXPECT_EQ(range, t.entryCount[side]) << t.signature << " " << side;
                ++equal;
            }
        }
    }
    // The two groups add up to 880, two sides for each of the 440 tables.
    EXPECT_EQ(equal, 703);
    EXPECT_EQ(shorter, 177);
}

TEST_F(TablebaseIndexTest, RegistryRecordsKnownRows)
{
    struct Row {
        const char* signature;
        std::int64_t white, black;
    };
    // The counts reach beyond 32 bits in the larger tables, hence the 64-bit fields. Rows such as
    // krk and kppkp hold the stored count and not the range.
    const Row rows[] = {
        {"kpk", 81664, 84012},
        {"knk", 26282, 28644},
        {"kbk", 27243, 28644},
        {"krk", 27030, 28644},
        {"kqk", 25629, 28644},
        {"kpkp", 3863492, 3863492},
        {"knkn", 1603202, 1603202},
        {"kppkp", 84219361, 89391280},
        {"knnknn", 1301488080, 1301488080},
        {"krnkbn", 5446215660, 5489194800},
        {"kqpkqp", 12651597608, 12651597608},
        {"kqqpkq", 7297961576, 8514011520},
        {"kbnpkr", 16186823401, 17957825280},
        {"kqrkbb", 2656134570, 2796192900},
        {"kbpkbp", 13442882944, 13442882944},
    };
    for (const Row& r : rows) {
        const TablebaseDescriptor& t = tableOf(r.signature);
        ASSERT_STREQ(t.signature, r.signature);
        EXPECT_EQ(t.entryCount[0], r.white) << r.signature;
        EXPECT_EQ(t.entryCount[1], r.black) << r.signature;
    }
    // At two bytes for each entry this count makes 35915650560 bytes, about 16.7 times 2^31, which
    // agrees with the limit of 17 files in the next test.
    EXPECT_EQ(tableOf("kbnpkr").entryCount[1] * 2, 35915650560);
}

TEST_F(TablebaseIndexTest, RegistryIdsFlagsAndFunctions)
{
    // Id 0 is a placeholder without index functions or entries, so loops over the tables start at
    // 1 and run up to TABLEBASE_COUNT inclusive.
    const TablebaseDescriptor& unused = tablebaseDescriptors[0];
    EXPECT_STREQ(unused.signature, "kk");
    EXPECT_EQ(unused.flags, TB_SYMMETRIC);
    EXPECT_EQ(unused.indexFunction[0], nullptr);
    EXPECT_EQ(unused.entryCount[0], 0);
    int flagged[3] = {0, 0, 0};
    // Starting at three men also requires that no table has fewer, as the comparison below applies
    // to the first id too.
    int lastMen = 3;
    std::set<std::string> signatures;
    for (int id = 1; id <= TABLEBASE_COUNT; ++id) {
        const TablebaseDescriptor& t = tablebaseDescriptors[id];
        EXPECT_EQ(t.id, id);
        EXPECT_NE(t.indexFunction[0], nullptr);
        EXPECT_NE(t.indexFunction[1], nullptr);
        EXPECT_NE(t.indexFunction[0], t.indexFunction[1]);
        EXPECT_TRUE(signatures.insert(t.signature).second) << t.signature;
        const Material m = parseMaterial(t.signature);
        const int men = 2 + m.men[0] + m.men[1];
        EXPECT_GE(men, lastMen) << "ids group the tables by men";
        lastMen = men;
        EXPECT_GE(m.men[0], m.men[1]) << t.signature;
        // Each of the three lowest flag bits is counted separately, and the totals after the loop
        // pin how many tables carry it.
        for (int f = 0; f < 3; ++f) flagged[f] += (t.flags >> f) & 1;
        if (t.flags & (TB_TWO_BYTE | TB_SPLIT)) {
            EXPECT_EQ(men, 6) << t.signature;
        }
        // One file for a split side holds 2^31 bytes, and 17 of them are enough.
        EXPECT_LE(extentCount(&t, 1), 17);
    }
    EXPECT_EQ(flagged[0], 19);
    EXPECT_EQ(flagged[1], 64);
    EXPECT_EQ(flagged[2], 153);
    // Both sides of kpkp have the same men, yet it carries no symmetric flag, so symmetry must be
    // read from the flags and not from the signature.
    EXPECT_EQ(tableOf("kpkp").flags, 0);
    EXPECT_EQ(tableOf("kqpkqp").flags, TB_SYMMETRIC | TB_TWO_BYTE | TB_SPLIT);
    EXPECT_STREQ(tablebaseDescriptors[5].signature, "kqk");
    EXPECT_STREQ(tablebaseDescriptors[6].signature, "kpkp");
    EXPECT_STREQ(tablebaseDescriptors[145].signature, "kqqqk");
    EXPECT_STREQ(tablebaseDescriptors[440].signature, "kqqpkq");
}

// --- index functions: worked positions -------------------------------------

TablePosition kingsOnly(int whiteKing, int blackKing)
{
    TablePosition p;
    p.king[0] = whiteKing;
    p.king[1] = blackKing;
    return p;
}

// A man as {side, kind, square}.
struct PlacedMan {
    int side, kind, square;
};

// The kings and the men, each man in the next slot of its side and kind.
TablePosition placement(int whiteKing, int blackKing, std::initializer_list<PlacedMan> men)
{
    TablePosition p = kingsOnly(whiteKing, blackKing);
    // The counters give each man the next free slot of its group, so two white pawns listed as c5
    // and e5 land in slots 0 and 1. The second dimension is 6 because kinds run from 1 to 5 and
    // serve directly as subscripts.
    int next[2][6] = {};
    for (const PlacedMan& man : men) p.men[man.side][man.kind][next[man.side][man.kind]++] = man.square;
    return p;
}

TEST_F(TablebaseIndexTest, OneManEntries)
{
    // kpk's first entry. The last king pair of krk (d4, h8): the rook's last
    // squares a8-f8 give check along the rank, so the last stored position
    // has the rook on g7.
    const struct {
        // The entries 27030 to 27035 lie behind krk's stored count but inside its range of 27036.
        // The index function still numbers them, so a caller that reads a file has to compare the
        // entry with the count. The six rook squares a8-f8 are exactly the difference between the
        // two.
        const char* signature;
        int whiteKing, blackKing, kind, man;
        UINT64 entry;
    } cases[] = {
        {"kpk", A1, C1, 1, A2, 0u},
        {"krk", D4, H8, 4, G7, 27029u},
        {"krk", D4, H8, 4, A8, 27030u},
        {"krk", D4, H8, 4, F8, 27035u},
    };
    for (const auto& c : cases) {
        const Material m = parseMaterial(c.signature);
        const TablePosition p = placement(c.whiteKing, c.blackKing, {{0, c.kind, c.man}});
        EXPECT_EQ(indexOf(tableOf(c.signature), 0, p, m), c.entry) << c.signature << " man on " << c.man;
    }
}

TEST_F(TablebaseIndexTest, KpkpEnPassantExample)
{
    const Material m = parseMaterial("kpkp");
    TablePosition p = placement(A1, C8, {{0, 1, E5}, {1, 1, D5}});
    p.ep = D6;
    const TablebaseDescriptor& t = tableOf("kpkp");
    // The region starts at 3838208. The king pair a1 and c8 has number 54 and each pair takes 14
    // codes, so 54 * 14 = 756 is added, and then 3 for the pawn on e5 taking on d6.
    EXPECT_EQ(indexOf(t, 0, p, m), 3838967u);
    // Mirrored ranks with the invert flag: the same entry.
    const TablePosition q = tbtest::mapped(p, m, [](int s) { return s ^ 56; });
    EXPECT_EQ(indexOf(t, 0, q, m, 1), 3838967u);
    // Without the right the placement is numbered in front of the region.
    p.ep = TB_NO_EP;
    EXPECT_LT(indexOf(t, 0, p, m), 3838208u);
}

TEST_F(TablebaseIndexTest, KppkpLowerPawnCaptures)
{
    const Material m = parseMaterial("kppkp");
    TablePosition p = placement(A1, H8, {{0, 1, C5}, {0, 1, E5}, {1, 1, D5}});
    p.ep = D6;
    const TablebaseDescriptor& t = tableOf("kppkp");
    // Code 9 for c5 (toward the h-file); e5 counts a, c, t, o below it: 36 - 8 - 2.
    const UINT64 expected = 83106866u + UINT64(KING_PAIRS_1806[A1][H8]) * 616 + 9 + 14 * 26;
    EXPECT_EQ(indexOf(t, 0, p, m), expected);
    // Exchanging the slots must not change which pawn counts as the capturer, or one position
    // would have two numbers.
    std::swap(p.men[0][1][0], p.men[0][1][1]);
    EXPECT_EQ(indexOf(t, 0, p, m), expected);
    const int pawns[2] = {E5, C5}, other[1] = {D5};
    EXPECT_EQ(enPassantInnerNumber(0, pawns, 2, other, 1, D6), 9u + 14 * 26);
}

TEST_F(TablebaseIndexTest, EnPassantIgnoredWithoutPawnsOnBothSides)
{
    const Material m = parseMaterial("kbpknn");
    TablePosition p = placement(B2, G7, {{0, 3, C4}, {0, 1, E5}, {1, 2, D5}, {1, 2, H3}});
    const TablebaseDescriptor& t = tableOf("kbpknn");
    const UINT64 white = indexOf(t, 0, p, m), black = indexOf(t, 1, p, m);
    // Black has no pawn in kbpknn, so no capture is possible and the argument must have no effect.
    // The values include plausible targets, both corners of the board and 100, which is no square
    // at all.
    for (int ep : {int(D6), int(E3), 0, 63, 100}) {
        p.ep = ep;
        EXPECT_EQ(indexOf(t, 0, p, m), white) << ep;
        EXPECT_EQ(indexOf(t, 1, p, m), black) << ep;
    }
}

TEST_F(TablebaseIndexTest, DigitSignificance)
{
    // kqnkbp White: the black pawn is the most significant digit, the bishop (59) the least.
    {
        const Material m = parseMaterial("kqnkbp");
        const TablebaseDescriptor& t = tableOf("kqnkbp");
        TablePosition p = placement(B1, G8, {{0, 5, D1}, {0, 2, E1}, {1, 3, H4}, {1, 1, C4}});
        const UINT64 base = indexOf(t, 0, p, m);
        // One man is moved at a time and put back before the next, so each difference shows the
        // weight of a single digit. The moves also avoid passing other men, as an occupied square
        // between would reduce the difference.
        p.men[1][3][0] = H5;
        EXPECT_EQ(indexOf(t, 0, p, m), base + 8);  // h4 and h5 are eight squares apart, none placed between
        p.men[1][3][0] = H4;
        p.men[1][1][0] = D4;
        EXPECT_EQ(indexOf(t, 0, p, m), base + 59);
    }
    // kqpkr Black: the white queen (60) before the white pawn (48).
    {
        const Material m = parseMaterial("kqpkr");
        const TablebaseDescriptor& t = tableOf("kqpkr");
        TablePosition p = placement(H8, B1, {{1, 4, A8}, {0, 5, D5}, {0, 1, C3}});
        const UINT64 base = indexOf(t, 1, p, m);
        p.men[0][1][0] = D3;
        // With the pawn as the last digit, c3 to d3 adds 1. The queen's step from d5 to e5 then
        // adds a full pawn digit of 48.
        EXPECT_EQ(indexOf(t, 1, p, m), base + 1);
        p.men[0][1][0] = C3;
        p.men[0][5][0] = E5;
        EXPECT_EQ(indexOf(t, 1, p, m), base + 48);
    }
}

TEST_F(TablebaseIndexTest, SymmetricTablesServeBothSidesFromOneNumbering)
{
    std::mt19937 random(11);
    for (const char* signature : {"kqpkqp", "kqrkqr", "kppkpp", "knkn"}) {
        const Material m = parseMaterial(signature);
        const TablebaseDescriptor& t = tableOf(signature);
        ASSERT_TRUE(t.flags & TB_SYMMETRIC);
        for (int i = 0; i < 3000; ++i) {
            TablePosition p = kingsOnly(int(random() % 64), int(random() % 64));
            for (int c = 0; c < 2; ++c)
                for (int k = 1; k <= 5; ++k)
                    for (int j = 0; j < m.count[c][k]; ++j)
                        p.men[c][k][j] = k == 1 ? 8 + int(random() % 48) : int(random() % 64);
            if (!tbtest::isLegal(p, m, BLACK)) continue;
            // The colour-swapped position with White to move (ranks mirrored for pawns).
            TablePosition swapped = p;
            // Kings and all men change sides together, so side 1 of the swapped position faces
            // what side 0 faced before. Both colours' arrays have the same shape, which the copy
            // relies on.
            for (int c = 0; c < 2; ++c) {
                swapped.king[c] = p.king[1 - c];
                std::memcpy(swapped.men[c], p.men[1 - c], sizeof p.men[c]);
            }
            // After the exchange the pawns would run the wrong way, and the invert flag turns the
            // ranks over to make up for it. Without pawns the rank mirror is already one of the
            // symmetries, so no flag is needed.
            const int invert = m.pawns() ? 1 : 0;
            EXPECT_EQ(indexOf(t, 1, p, m), indexOf(t, 0, swapped, m, invert)) << signature;
        }
    }
}

// --- invariances over all 880 sides ---------------------------------------

// A random placement of the table's men (not necessarily legal).
TablePosition randomPlacement(const Material& m, std::mt19937& random)
{
    // Pawns are drawn from squares 8 to 55, the second to seventh ranks, and other men from the
    // whole board. Nothing prevents two men from sharing a square, so callers test legality before
    // using the result.
    TablePosition p = kingsOnly(int(random() % 64), int(random() % 64));
    for (int c = 0; c < 2; ++c)
        for (int k = 1; k <= 5; ++k)
            for (int j = 0; j < m.count[c][k]; ++j)
                p.men[c][k][j] = k == 1 ? 8 + int(random() % 48) : int(random() % 64);
    return p;
}

// For every table, check(t, m, p, side, i) on the legal ones of a number of
// random placements of its men, the side to move alternating.
template <class Check> void forLegalRandomPlacements(unsigned seed, int placements, Check check)
{
    // One generator runs through all tables, so changing the number of placements or the draws for
    // one table changes the positions of every later one. Illegal draws are dropped and not
    // repeated, which means that check runs at most the given number of times per table.
    std::mt19937 random(seed);
    for (int id = 1; id <= TABLEBASE_COUNT; ++id) {
        const TablebaseDescriptor& t = tablebaseDescriptors[id];
        const Material m = parseMaterial(t.signature);
        for (int i = 0; i < placements; ++i) {
            const TablePosition p = randomPlacement(m, random);
            const int side = i & 1;
            if (tbtest::isLegal(p, m, side)) check(t, m, p, side, i);
        }
    }
}

TEST_F(TablebaseIndexTest, EveryFunctionReadsOnlyItsSlotsAndIgnoresGroupOrder)
{
    const auto check = [](const TablebaseDescriptor& t, const Material& m, TablePosition p, int side, int i) {
        std::int32_t white[16], black[16], white2[16], black2[16];
        tbtest::fillLists(p, m, white, black, 0);
        // The second pair of lists has a different filler in the slots without a man. If the
        // numbers agree, the function has not let an unused slot influence its result. The largest
        // filler, with i up to 39, still fits into 32 signed bits.
        tbtest::fillLists(p, m, white2, black2, 0x7FFFFF00 + i);
        const UINT64 plain = t.indexFunction[side](white, black, TB_NO_EP, 0);
        EXPECT_EQ(t.indexFunction[side](white2, black2, TB_NO_EP, 0), plain) << t.signature;
        EXPECT_EQ(t.indexFunction[side](white, black, TB_NO_EP, 0), plain) << "deterministic";
        EXPECT_LT(plain, UINT64(indexRange(t.signature, side))) << t.signature;
        // Reverse every group of like men.
        for (int c = 0; c < 2; ++c)
            for (int k = 1; k <= 5; ++k) std::reverse(p.men[c][k], p.men[c][k] + m.count[c][k]);
        EXPECT_EQ(indexOf(t, side, p, m), plain) << t.signature;
        // Rotate groups of three.
        for (int c = 0; c < 2; ++c)
            for (int k = 1; k <= 5; ++k)
                if (m.count[c][k] == 3) std::rotate(p.men[c][k], p.men[c][k] + 1, p.men[c][k] + 3);
        EXPECT_EQ(indexOf(t, side, p, m), plain) << t.signature;
    };
    forLegalRandomPlacements(3, 40, check);
}

TEST_F(TablebaseIndexTest, SymmetricImagesShareTheirNumber)
{
    const auto check = [](const TablebaseDescriptor& t, const Material& m, const TablePosition& p, int side, int) {
        const UINT64 plain = indexOf(t, side, p, m);
        // With pawns only the file mirror keeps the number by itself. Turning the ranks over
        // reverses the pawns' direction and needs the invert flag.
        if (m.pawns()) {
            const TablePosition mirrored = tbtest::mapped(p, m, [](int s) { return s ^ 7; });
            EXPECT_EQ(indexOf(t, side, mirrored, m), plain) << t.signature;
            const TablePosition inverted = tbtest::mapped(p, m, [](int s) { return s ^ 56; });
            EXPECT_EQ(indexOf(t, side, inverted, m, 1), plain) << t.signature;
            return;
        }
        // Both kings on one long diagonal: the diagonal reflection may differ.
        const int k1 = p.king[side], k2 = p.king[1 - side];
        // The mask 0 tests the diagonal a1-h8. The mask 7 mirrors the files first, so that a8-h1
        // is tested by the same comparison of file and rank.
        const auto onDiagonal = [](int a, int b, int mask) {
            return ((a ^ mask) & 7) == ((a ^ mask) >> 3) && ((b ^ mask) & 7) == ((b ^ mask) >> 3);
        };
        const bool kingsOnDiagonal = onDiagonal(k1, k2, 0) || onDiagonal(k1, k2, 7);
        for (int symmetry = 1; symmetry < 8; ++symmetry) {
            // A reflection in a diagonal leaves kings standing on it where they are, so the kings
            // cannot decide between a placement and its reflection and the two may have different
            // numbers. Symmetries 4 and up are therefore left out for such pairs.
            if (kingsOnDiagonal && symmetry >= 4) continue;
            const TablePosition image = tbtest::mapped(p, m, [&](int s) { return tbtest::symmetric(s, symmetry); });
            EXPECT_EQ(indexOf(t, side, image, m), plain) << t.signature << " symmetry " << symmetry;
        }
    };
    forLegalRandomPlacements(5, 30, check);
}

TEST_F(TablebaseIndexTest, InvertFlagMirrorsEnPassantPositions)
{
    std::mt19937 random(9);
    int checked = 0;
    for (int id = 1; id <= TABLEBASE_COUNT; ++id) {
        const TablebaseDescriptor& t = tablebaseDescriptors[id];
        const Material m = parseMaterial(t.signature);
        // The right to capture en passant matters only where both sides have a pawn.
        if (m.count[0][1] == 0 || m.count[1][1] == 0) continue;
        for (int i = 0; i < 4000 && checked < 100000; ++i) {
            TablePosition p = randomPlacement(m, random);
            const int side = i & 1;
            // Put the other side's first pawn next to the mover's first pawn after a double step.
            const int a = p.men[side][1][0];
            // The capturer must stand on the fifth rank for white or the fourth for black, which
            // are 4 and 3 counted from 0. The h-file is excluded because a + 1 would wrap to the
            // next rank.
            if (rankOf(a) != (side == 0 ? 4 : 3) || fileOf(a) == 7) continue;
            p.men[1 - side][1][0] = a + 1;
            // The target lies behind the pawn that made the double step. For white on e5 (36) the
            // other pawn is on f5 (37) and the target is f6 (45). For black on e4 (28) they are f4
            // (29) and f3 (21).
            p.ep = side == 0 ? a + 9 : a - 7;
            if (!tbtest::isLegalEnPassant(p, m, side)) continue;
            ++checked;
            const UINT64 plain = indexOf(t, side, p, m);
            const TablePosition inverted = tbtest::mapped(p, m, [](int s) { return s ^ 56; });
            EXPECT_EQ(indexOf(t, side, inverted, m, 1), plain) << t.signature;
            // The positions above are built with the other pawn on the h-file side of the
            // capturer, and mirroring the files supplies the captures in the other direction.
            const TablePosition mirrored = tbtest::mapped(p, m, [](int s) { return s ^ 7; });
            EXPECT_EQ(indexOf(t, side, mirrored, m), plain) << t.signature;
            EXPECT_LT(plain, UINT64(indexRange(t.signature, side))) << t.signature;
        }
    }
    // Most random placements are rejected on the way, so this minimum keeps the test from passing
    // with hardly anything compared.
    EXPECT_GT(checked, 1000);
}

}  // namespace
