/*
 * Pins down how the transposition table stores, finds, replaces and counts entries, and how scores
 * and sizes are converted for it. An entry is two atomic words, the data and the key XORed with
 * that data, so a probe can tell whether the two belong together. Stores choose a victim among
 * neighbouring slots by depth and generation, and the used-entry counter follows the current
 * generation. Most tests run on a fresh fixture table that is reset, allocated and cleared in that
 * order; some inspect or write its slots directly.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "search/hash.h"

namespace {

// A small table of its own (2^8 buckets), so that tests never touch the
// tables the search uses.
struct TranspositionTableTest : ::testing::Test {
    TranspositionTable table;
    void SetUp() override
    {
        resetTranspositionTable(&table);
        // A fatal failure here returns before the clear, and GoogleTest then skips the test body.
        ASSERT_EQ(allocateTranspositionTable(&table, 8), 0);
        clearTranspositionTable(&table);
    }
    void TearDown() override { std::free(table.entries); }

    // Keys of one bucket: same low bits, different high bits.
    static UINT64 bucketKey(int n) { return 0x40ULL | UINT64(n + 1) << 40; }
    // 0x40 is the index that bucketKey gives under the mask 255, so i from 0 to 3 walks that
    // bucket.
    HashEntry* slot(int i) { return table.entries + 0x40 + i; }
    // XORing the check word with the data word undoes the store's XOR and yields the full key.
    UINT64 keyAt(int i) { return slot(i)->keyCheck.load() ^ slot(i)->data.load(); }
    void step() { advanceGeneration(&table); }
};

TEST_F(TranspositionTableTest, EmptyEntriesAndSizes)
{
    // The 3 extra entries let a four-slot bucket start at the last index, 255, and run on to 258
    // without wrapping.
    EXPECT_EQ(table.allocatedEntries, 256u + 3);
    EXPECT_EQ(table.indexMask, 255u);
    for (UINT64 i = 0; i < table.allocatedEntries; ++i) {
        EXPECT_EQ(table.entries[i].keyCheck.load(), 0u);
        EXPECT_EQ(table.entries[i].data.load(), EMPTY_HASH_DATA);
    }
    // The depth byte 128 reads as -128 when signed, the lowest depth there is.
    EXPECT_EQ(EMPTY_HASH_DATA, packHashData(30000, 128, 128, 1600, 0, 0));
    EXPECT_EQ(ttProbe(&table, 0x1234), nullptr);
}

TEST_F(TranspositionTableTest, StoreWithoutMoveKeepsMoveAndItsDepth)
{
    const UINT64 key = 0x123456789ABCDEF0ULL;
    ttStore(&table, key, 55, 9, 0x0A1C, BOUND_LOWER);
    // Without a move the store replaces score, depth and bound, but keeps the older move with the
    // depth 9 it was found at, not 12.
    ttStore(&table, key, -20, 12, int(NO_MOVE), BOUND_UPPER);
    const HashEntry* e = ttProbe(&table, key);
    ASSERT_NE(e, nullptr);
    // The casts and masks cut each accessor's result to the width of its field: 16 signed bits for
    // the score, 8 for a depth.
    EXPECT_EQ(std::int16_t(entryScore(e)), -20);
    EXPECT_EQ(entryDepth(e) & 0xFF, 12u);
    EXPECT_EQ(entryMove(e) & 0xFFFF, 0x0A1Cu);
    EXPECT_EQ(entryMoveDepth(e) & 0xFF, 9u);
    EXPECT_EQ(entryBound(e) & 0xFF, unsigned(BOUND_UPPER));
}

TEST_F(TranspositionTableTest, OneGenerationAlwaysReplacesSlotZero)
{
    // Right after a clear an empty slot is worth -128, so even the first new
    // key goes to slot 0, and every later one too.
    for (int n = 0; n < 5; ++n) {
        // The slot with the highest value is replaced, and within one generation the value is
        // minus the depth. After the first store slot 0 is worth -10 against -128 for the empty
        // ones, so it is chosen again.
        ttStore(&table, bucketKey(n), n, 10 + n, int(NO_MOVE), BOUND_EXACT);
        EXPECT_EQ(keyAt(0), bucketKey(n)) << n;
    }
    // The later stores overwrite an entry of the current generation, which adds nothing to the
    // count.
    EXPECT_EQ(table.usedEntries.load(), 1u);
}

TEST_F(TranspositionTableTest, OlderGenerationLosesTheSmallestDepth)
{
    // Fill slots 0..3 by hand-made entries of generation 0 with depths 9, 4, 4, 7.
    const int depths[4] = {9, 4, 4, 7};
    // Written by hand because ttStore would put all four keys into slot 0. This also bypasses the
    // used-entry counter.
    for (int i = 0; i < 4; ++i) {
        const UINT64 data = packHashData(0, depths[i], 128, 1600, 0, BOUND_EXACT);
        slot(i)->keyCheck.store(bucketKey(i) ^ data);
        slot(i)->data.store(data);
    }
    // The entries are now one generation old, which adds 256 to their values: 247, 252, 252 and
    // 249.
    step();
    const UINT64 fresh = bucketKey(10);
    ttStore(&table, fresh, 1, 3, int(NO_MOVE), BOUND_EXACT);
    EXPECT_EQ(keyAt(1), fresh);  // value 256 - 4, first of the tie
    EXPECT_EQ(keyAt(2), bucketKey(2));
    // Replacing an entry of an older generation counts as one more used entry.
    EXPECT_EQ(table.usedEntries.load(), 1u);
}

TEST_F(TranspositionTableTest, ProbeRefreshesGenerationAndStoreCountsNoNewEntry)
{
    const UINT64 key = 0x0FEDCBA987654321ULL;
    ttStore(&table, key, 7, 5, 0x0123, BOUND_EXACT);
    EXPECT_EQ(table.usedEntries.load(), 1u);
    step();
    // Zeroed so that any count added by the probe or the second store would show.
    table.usedEntries.store(0);
    const HashEntry* e = ttProbe(&table, key);
    ASSERT_NE(e, nullptr);
    // A probe is not read-only: a hit moves the entry to the current generation. The store below
    // therefore finds it already current and does not count it.
    EXPECT_EQ(entryGeneration(e) & 0xFF, 1u);
    EXPECT_EQ(table.usedEntries.load(), 0u);
    ttStore(&table, key, 8, 6, 0x0123, BOUND_EXACT);
    EXPECT_EQ(table.usedEntries.load(), 0u);
}

TEST_F(TranspositionTableTest, GenerationWrapsAtSixteen)
{
    // Generations run from 0 to 15, so 17 steps from 0 end at 17 - 16 = 1.
    for (int i = 0; i < 17; ++i) step();
    EXPECT_EQ(tableGeneration(&table), 1u);
    ttStore(&table, 0x55, 1, 1, int(NO_MOVE), BOUND_EXACT);
    EXPECT_EQ(entryGeneration(ttProbe(&table, 0x55)) & 0xFF, 1u);
}

TEST_F(TranspositionTableTest, TornEntryReadsAsMiss)
{
    // Both keys end in 0x40 and share a bucket, so the store of b overwrites a in slot 0.
    const UINT64 a = 0x1111000000000040ULL, b = 0x2222000000000040ULL;
    ttStore(&table, a, 100, 5, 0x0111, BOUND_EXACT);
    const UINT64 checkOfA = slot(0)->keyCheck.load();
    ttStore(&table, b, -100, 6, 0x0222, BOUND_EXACT);
    // Key word of the first writer, data word of the second.
    slot(0)->keyCheck.store(checkOfA);
    // The mixed words XOR to a value that is neither key, since the data of a no longer cancels
    // out.
    EXPECT_EQ(ttProbe(&table, a), nullptr);
    EXPECT_EQ(ttProbe(&table, b), nullptr);
}

TEST(TranspositionTableScores, MateScoresCountFromTheNode)
{
    // In the table a mate score counts from the node, not the root: 29950 at ply 10, a mate 50
    // plies from the root, is stored as 29960, 40 plies from the node. Scores below MATE_BOUND in
    // size pass unchanged.
    struct Case {
        int score, ply, stored;
    } cases[] = {{30000 - 50, 10, 30000 - 40},
                 {-(30000 - 50), 10, -(30000 - 40)},
                 {29899, 10, 29899},
                 {-29899, 10, -29899},
                 {0, 30, 0},
                 {MATE_BOUND, 3, MATE_BOUND + 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(scoreToTable(c.score, c.ply), c.stored) << c.score;
        EXPECT_EQ(scoreFromTable(c.stored, c.ply), c.score) << c.score;
    }
    // The same entry reached at ply 4 means a mate 4 + 40 = 44 plies from the root.
    EXPECT_EQ(scoreFromTable(30000 - 40, 4), 30000 - 44);
}

TEST(TranspositionTableSize, HashOptionSizesInSixtyFourBits)
{
    // With 16-byte entries 8 MB is 2^23 / 2^4 = 2^19 entries. Sizes between powers of two round
    // down, so 15 MB still gives 19 bits. From 4096 MB on, the byte count no longer fits 32 bits.
    struct Case {
        UINT64 megabytes;
        unsigned bits;
    } cases[] = {{8, 19}, {9, 19}, {15, 19}, {16, 20}, {100, 22}, {4096, 28}, {8192, 29}, {UINT64(1) << 40, 56}};
    for (const Case& c : cases) {
        unsigned bits = hashSizeBits(c.megabytes);
        if (bits > MAX_HASH_SIZE_BITS) bits = MAX_HASH_SIZE_BITS;
        EXPECT_EQ(bits, c.bits) << c.megabytes;
    }
}

TEST_F(TranspositionTableTest, LookupDecodesTheSignedFieldsAndRereadsItsSlot)
{
    TableProbe hit;
    EXPECT_FALSE(ttLookup(&table, 0x99, &hit));
    // A negative depth (stored as byte 200) and a mated score keep their signs.
    ttStore(&table, 0x99, -29995, -56, 0x0A1C, BOUND_LOWER);
    ASSERT_TRUE(ttLookup(&table, 0x99, &hit));
    EXPECT_EQ(hit.move, Move(0x0A1C));
    EXPECT_EQ(hit.score, -29995);
    EXPECT_EQ(hit.depth, -56);
    EXPECT_EQ(hit.bound, BOUND_LOWER);
    EXPECT_EQ(hit.slot, ttProbe(&table, 0x99));
    // The record keeps what the probe found; the slot's score is read afresh.
    ttStore(&table, 0x99, 123, 5, int(NO_MOVE), BOUND_EXACT);
    // The second store reused the slot of the same key, so the copied score is now stale while
    // hit.slot shows the new one.
    EXPECT_EQ(hit.score, -29995);
    EXPECT_EQ(ttSlotScore(hit), 123);
    ttStore(&table, 0x9A, 7, 5, int(NO_MOVE), BOUND_UPPER);
    ASSERT_TRUE(ttLookup(&table, 0x9A, &hit));
    // The reused record must not keep the move of the earlier hit.
    EXPECT_EQ(hit.move, NO_MOVE);
}

TEST_F(TranspositionTableTest, HashfullIsPerMilleOfTheEntriesAtMostAThousand)
{
    EXPECT_EQ(ttHashfull(nullptr), 0.0);
    EXPECT_EQ(ttHashfull(&table), 0.0);
    // The keys lie far enough apart that their buckets do not overlap, so each one fills an empty
    // entry.
    for (UINT64 key : {1, 10, 20}) ttStore(&table, key, 0, 4, int(NO_MOVE), BOUND_EXACT);
    EXPECT_DOUBLE_EQ(ttHashfull(&table), 3 * 1000.0 / (256 + 3));
    // 5000 of 259 entries would give over 19000 per mille, so this reaches the cap.
    table.usedEntries.store(5000);
    EXPECT_EQ(ttHashfull(&table), 1000.0);
    ttResetUsedEntries(&table);
    EXPECT_EQ(ttHashfull(&table), 0.0);
}

TEST(TranspositionTableSize, FailedAllocationKeepsTheOldTable)
{
    TranspositionTable table;
    resetTranspositionTable(&table);
    ASSERT_EQ(allocateTranspositionTable(&table, 6), 0);
    clearTranspositionTable(&table);
    ttStore(&table, 0x77, 42, 4, 0x0345, BOUND_EXACT);
    HashEntry* const before = table.entries;
    // 2^56 entries of 16 bytes: no system has that much memory.
    EXPECT_EQ(allocateTranspositionTable(&table, 60), -1);
    // Pointer, size and contents must all survive the failure, so that a search can go on with the
    // old table.
    EXPECT_EQ(table.entries, before);
    EXPECT_EQ(table.sizeBits, 6u);
    EXPECT_EQ(table.allocatedEntries, 64u + 3);
    ASSERT_NE(ttProbe(&table, 0x77), nullptr);
    EXPECT_EQ(std::int16_t(entryScore(ttProbe(&table, 0x77))), 42);
    // This test does not use the fixture, so it frees the entries itself.
    std::free(table.entries);
}

}  // namespace
