/*
 * Checks the precomputed bitboard tables and the small helpers around them against slow, obvious
 * calculations or hand-worked squares. The slider tests drive the magic lookups through all
 * blocker subsets of a mask and compare them with a ray walk, while the bit scans are compared
 * with plain loops. The remaining tests pin chosen squares, mostly at board edges where a shift
 * could wrap to the far file. Squares are numbered from a1 = 0 along the ranks to h8 = 63. The
 * fixture fills the shared tables once before its first test, so a test here must use TEST_F with
 * that fixture.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/bitboard.h"
#include "tools/support/test_startup.h"

namespace {

struct BitboardTables : ::testing::Test {
    static void SetUpTestSuite() { initializeBoardForTests(); }
};

// Duplicates are harmless because the bits are ORed, but a square must lie in 0 to 63, since a
// larger shift is undefined.
Bitboard bitsOf(std::initializer_list<int> squares)
{
    Bitboard b = 0;
    for (int s : squares) b |= Bitboard(1) << s;
    return b;
}

// Reference slider attacks by walking the rays square by square.
Bitboard walkRays(Square s, Bitboard occupied, bool rook)
{
    static const int rookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static const int bishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        const int df = rook ? rookDirs[d][0] : bishopDirs[d][0];
        const int dr = rook ? rookDirs[d][1] : bishopDirs[d][1];
        for (int f = fileOf(s) + df, r = rankOf(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
            result |= Bitboard(1) << makeSquare(f, r);
            // The break comes after the square was added, so the first blocker belongs to the
            // attack set whatever its colour.
            if (occupied >> makeSquare(f, r) & 1) break;
        }
    }
    return result;
}

TEST_F(BitboardTables, MagicLookupsEqualRayWalkForEveryOccupancySubset)
{
    for (Square s = 0; s < 64; ++s) {
        for (int kind = 0; kind < 2; ++kind) {
            const bool rook = kind == 0;
            const Bitboard mask = rook ? rookAttackTable[s].mask : bishopAttackTable[s].mask;
            // An edge is dropped from the mask unless the slider stands on it, because a blocker
            // on the last square of a ray hides nothing. A rook on a1 reaches 14 squares; h1 and
            // a8 go, leaving 12.
            ASSERT_EQ(mask,
                      walkRays(s, 0, rook) & ~((fileOf(s) ? fileMask[0] : 0) | (fileOf(s) != 7 ? fileMask[7] : 0) |
                                               (rankOf(s) ? rankMask[0] : 0) | (rankOf(s) != 7 ? rankMask[7] : 0)))
                << "mask of square " << s;
            Bitboard subset = 0;
            do {
                // Squares outside the mask must not change the answer.
                const Bitboard occupied = subset | (~mask & 0x8142241818244281ULL);
                const Bitboard expected = walkRays(s, occupied, rook);
                const Bitboard got = rook ? getRookAttacks(s, occupied) : getBishopAttacks(s, occupied);
                ASSERT_EQ(got, expected) << (rook ? "rook" : "bishop") << " on " << s << " occupancy " << occupied;
                // The full records hold the same sets as the compact lookups.
                const Bitboard entry =
                    rook ? rookAttackTable[s].attacks[(subset * rookAttackTable[s].magic) >> ROOK_MAGIC_SHIFT]
                         : bishopAttackTable[s].attacks[(subset * bishopAttackTable[s].magic) >> BISHOP_MAGIC_SHIFT];
                // The record is indexed with subset alone, since bits outside the mask would alter
                // the product and so the index.
                ASSERT_EQ(entry, expected) << "record of " << s;
                // Steps through the subsets of mask in increasing order and returns to 0 after the
                // full mask. With mask 101 the sequence is 000, 001, 100, 101, 000. The empty
                // subset comes first, hence the do-while.
                subset = (subset - mask) & mask;
            } while (subset != 0);
        }
    }
}

TEST_F(BitboardTables, MaskSizes)
{
    EXPECT_EQ(countSquares(rookAttackTable[A1].mask), 12);
    EXPECT_EQ(countSquares(rookAttackTable[D4].mask), 10);
    EXPECT_EQ(countSquares(bishopAttackTable[D4].mask), 9);
}

TEST_F(BitboardTables, SliderEdgeCases)
{
    // With the other 63 squares occupied, each ray stops at its first neighbour.
    EXPECT_EQ(getRookAttacks(A1, ~squareBit[A1]), bitsOf({A2, B1}));
    EXPECT_EQ(getRookAttacks(A1, 0), (fileMask[0] | rankMask[0]) & ~squareBit[A1]);
    EXPECT_EQ(countSquares(getRookAttacks(A1, 0)), 14);
    const Bitboard bishop = getBishopAttacks(D4, squareBit[F6]);
    EXPECT_TRUE(isSquareSet(bishop, E5));
    EXPECT_TRUE(isSquareSet(bishop, F6));
    EXPECT_FALSE(isSquareSet(bishop, G7));
    EXPECT_EQ(getQueenAttacks(D4, 0), pieceAttacks[QUEEN][D4]);
}

TEST_F(BitboardTables, PopScans)
{
    Bitboard empty = 0;
    EXPECT_EQ(popHighestSquare(&empty), -1);
    EXPECT_EQ(empty, 0u);
    EXPECT_EQ(popLowestSquare(&empty), -1);
    Bitboard corners = bitsOf({A1, H8});
    EXPECT_EQ(popHighestSquare(&corners), 63);
    // Square a1 is returned as 0, so only -1 signals an empty set.
    EXPECT_EQ(popHighestSquare(&corners), 0);
    EXPECT_EQ(popHighestSquare(&corners), -1);
    Bitboard h8 = squareBit[H8];
    EXPECT_EQ(popLowestSquare(&h8), 63);
    EXPECT_EQ(h8, 0u);
}

// The split scan of 32-bit targets against a walk over the squares.
TEST_F(BitboardTables, LowestSquareMatchesASquareWalk)
{
    // The walk needs a non-empty set; with none it would shift past bit 63.
    auto walk = [](Bitboard set) {
        Square s = 0;
        while (!(set >> s & 1)) ++s;
        return s;
    };
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(lowestSquare(Bitboard(1) << s), s);
        EXPECT_EQ(lowestSquare(~Bitboard(0) << s), s);
        EXPECT_EQ(lowestSquare(Bitboard(1) << s | Bitboard(1) << 63), s);
    }
    std::mt19937_64 random(99);
    for (int i = 0; i < 10000; ++i) {
        Bitboard set = random() & random();
        // Odd rounds clear the low 32 bits, so the scan has to find its answer in the upper half.
        if (i & 1) set &= 0xFFFFFFFF00000000ULL;
        if (set == 0) continue;
        EXPECT_EQ(lowestSquare(set), walk(set)) << std::hex << set;
        EXPECT_EQ(getLowestSquare(set), walk(set)) << std::hex << set;
    }
}

TEST_F(BitboardTables, SixteenBitTablesAgreeWithLoops)
{
    for (int v = 0; v < 65536; ++v) {
        // For v = 0 both scans stay at -1, which the tables must hold too.
        int high = -1, low = -1, count = 0;
        for (int b = 0; b < 16; ++b)
            if (v >> b & 1) {
                high = b;
                if (low < 0) low = b;
                ++count;
            }
        ASSERT_EQ(highestBit16[v], high);
        ASSERT_EQ(lowestBit16[v], low);
        ASSERT_EQ(bitCount16[v], count);
        // Folds two ranks onto one: 0x8001 has h2 and a1 set and gives 0x81, files a and h.
        ASSERT_EQ(fileSet16[v], (v | v >> 8) & 0xFF);
    }
    EXPECT_EQ(bitListTable[1][0x0003].count, 2);
    // The first index picks a 16-bit quarter of the board. Bits 0 and 1 of quarter 1 are squares
    // 16 and 17, listed highest first.
    EXPECT_EQ(bitListTable[1][0x0003].squares[0], 17);
    EXPECT_EQ(bitListTable[1][0x0003].squares[1], 16);
}

TEST_F(BitboardTables, ListCountAndFiles)
{
    const Bitboard set = bitsOf({A1, C1, B3, H4, A5, G8, H8});
    std::uint8_t out[64];
    ASSERT_EQ(listSquares(set, out), 7);
    // Quarters run from the lowest up, but squares inside a quarter run downwards: c1 before a1,
    // then h4 before b3.
    const std::vector<int> expected = {C1, A1, H4, B3, A5, H8, G8};
    EXPECT_EQ(std::vector<int>(out, out + 7), expected);
    EXPECT_EQ(countSquares(set), 7);
    EXPECT_EQ(countSquares(~Bitboard(0)), 64);
    EXPECT_EQ(listSquares(~Bitboard(0), out), 64);
    // Bit 0 stands for file a, so files a, b, c, g and h give 11000111.
    EXPECT_EQ(occupiedFiles(set), 0b11000111);
}

TEST_F(BitboardTables, LinesBetweenAndBehind)
{
    EXPECT_EQ(squaresBetween[A1][H8], bitsOf({B2, C3, D4, E5, F6, G7}));
    // Squares that share no line have an empty set, just like adjacent or equal ones.
    EXPECT_EQ(squaresBetween[A1][B3], 0u);
    EXPECT_EQ(squaresBetween[A1][B2], 0u);
    EXPECT_EQ(squaresBetween[E4][E4], 0u);
    // Holds the squares beyond the first one as seen from the second, out to the edge.
    EXPECT_EQ(squaresBehind[C3][A1], bitsOf({D4, E5, F6, G7, H8}));
    EXPECT_EQ(squaresBehind[C3][C3], 0u);
    EXPECT_EQ(squaresBehind[B3][A1], 0u);
    EXPECT_EQ(squaresBehind[H1][A1], 0u);
    EXPECT_EQ(squaresBehind[D1][A1], bitsOf({E1, F1, G1, H1}));
    for (Square a = 0; a < 64; ++a)
        for (Square b = 0; b < 64; ++b) ASSERT_EQ(squaresBetween[a][b], squaresBetween[b][a]);
}

TEST_F(BitboardTables, StepPatterns)
{
    EXPECT_EQ(pieceAttacks[WHITE_PAWN][H2], squareBit[G3]);
    EXPECT_EQ(pieceAttacks[WHITE_PAWN][A8], 0u);
    EXPECT_EQ(pieceAttacks[BLACK_PAWN][A1], 0u);
    EXPECT_EQ(pieceAttacks[BLACK_PAWN][E5], bitsOf({D4, F4}));
    EXPECT_EQ(pieceAttacks[KNIGHT][A1], bitsOf({B3, C2}));
    EXPECT_EQ(pieceAttacks[KING][H8], bitsOf({G8, G7, H7}));
    // These indices must stay empty in the attack table.
    for (int unused : {0, 1, 2, 3, 5, 7, 9, 11, 15})
        for (Square s = 0; s < 64; ++s) ASSERT_EQ(pieceAttacks[unused][s], 0u);
    EXPECT_EQ(pawnAttacksUp(squareBit[A2] | squareBit[H2]), bitsOf({B3, G3}));
    EXPECT_EQ(pawnAttacksDown(squareBit[A7] | squareBit[H7]), bitsOf({B6, G6}));
}

TEST_F(BitboardTables, CastlingTargets)
{
    // The last index is the back rank's occupancy with file a as bit 0; 0x91 sets bits 0, 4 and 7,
    // the rooks and king at home.
    EXPECT_EQ(castlingTargets[WHITE][15][0x91], bitsOf({C1, G1}));
    EXPECT_EQ(castlingTargets[WHITE][4][0x91], 0u);
    EXPECT_EQ(castlingTargets[BLACK][15][0x91], bitsOf({C8, G8}));
    EXPECT_EQ(castlingTargets[WHITE][1][0x91 | 0x20], 0u);  // f1 occupied
    // The king does not cross b1 but the rook does, so a piece there still blocks.
    EXPECT_EQ(castlingTargets[WHITE][2][0x91 | 0x02], 0u);  // b1 occupied
    EXPECT_EQ(castlingTargets[WHITE][2][0x91 | 0x80], squareBit[C1]);
}

TEST_F(BitboardTables, DistanceSetsAndTransforms)
{
    EXPECT_EQ(squaresWithinDistance[0][E4], squareBit[E4]);
    EXPECT_EQ(squaresWithinDistance[1][E4], pieceAttacks[KING][E4] | squareBit[E4]);
    EXPECT_EQ(squaresWithinDistance[7][A1], ~Bitboard(0));
    // The farthest corner is 7 files plus 7 ranks away, hence 14.
    EXPECT_EQ(squaresWithinTaxiDistance[14][A1], ~Bitboard(0));
    EXPECT_EQ(countSquares(squaresWithinTaxiDistance[1][E4]), 5);
    EXPECT_EQ(relativeSquare(E2, 1), E7);
    EXPECT_EQ(relativeSquare(E2, 0), E2);
    for (Square s = 0; s < 64; ++s) {
        Bitboard single = squareBit[s];
        spreadToNeighbours(&single);
        // The starting square itself is not kept.
        ASSERT_EQ(single, pieceAttacks[KING][s]);
    }
    Bitboard pair = bitsOf({A1, B1});
    spreadToNeighbours(&pair);
    // Here a1 and b1 remain only because each is a neighbour of the other.
    EXPECT_EQ(pair, bitsOf({A1, B1, C1, A2, B2, C2}));
    EXPECT_EQ(filesEast[G4], fileMask[7]);
    EXPECT_EQ(filesWest[B4], fileMask[0]);
    EXPECT_EQ(ranksAhead[WHITE][A7], rankMask[7]);
    EXPECT_EQ(ranksAhead[BLACK][A2], rankMask[0]);
    EXPECT_EQ(ranksBehind[WHITE][A2], rankMask[0]);
    EXPECT_EQ(fileRangeMask[3][1], fileMask[1] | fileMask[2] | fileMask[3]);
    // The targets a4 and d4 stay in the result, while the origin a1 is left out.
    EXPECT_EQ(addSquaresBetween(A1, bitsOf({A4, D4})), bitsOf({A2, A3, A4, B2, C3, D4}));
}

}  // namespace
