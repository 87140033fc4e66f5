// The tablebase reader on hand-made files: the material tree, the order in
// which names and directories are tried, the cache's hits, evictions and
// short blocks, compressed blocks that expand to the wrong bytes, reads past
// 2^31 bytes, the value code, colour swapping, en passant and the positions
// that must get no score.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "corvina.h"
#include "tablebase/block_cache.h"
#include "tablebase/file_discovery.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tests/tablebase_compressed_support.h"
#include "tests/tablebase_file_support.h"

namespace {

using tbfile::makePosition;
using tbfile::writeSparseFile;
using tbfile::writeUniformFile;

// Entry counts of single table sides. With one-byte entries such a count is also the exact length
// of an uncompressed file, which is why these numbers are passed as file sizes below.
constexpr std::int64_t KQK_WHITE = 25629;
constexpr std::int64_t KRK_WHITE = 27030;
constexpr std::int64_t KRK_BLACK = 28644;
constexpr std::int64_t KPKP_SIDE = 3863492;
constexpr std::int64_t KNKN_SIDE = 1603202;
// The length of a full extent of a split table, and the first byte offset that a signed 32-bit
// number cannot hold.
constexpr std::int64_t TWO_GIB = std::int64_t(1) << 31;
constexpr const char* KRK_MATE_IN_ONE = "7k/8/6K1/8/8/8/8/R7 w - - 0 1";

// Builds the position through the program's own FEN parser, then recalculates what is derived from
// the board. The position starts zeroed, so a FEN that fails to parse still returns a defined
// value.
Position fromFen(const char* fen)
{
    Position pos{};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a Position.
    EXPECT_EQ(parseFen(fen, &pos), 0) << fen;
    recalculatePosition(&pos);
    return pos;
}

// The score that a one-byte entry stands for, counted by hand.
int scoreOfByte(int b)
{
    // Must come before the test for positive codes, since 127 would otherwise come out as a win in
    // 0 moves.
    if (b == 127) return TB_NO_SCORE;
    if (b == 0) return 0;
    // Wins count down from 126: 126 is mate in 1 and gives 30000 - 1 = 29999, and 1 is mate in
    // 126, giving 30000 - 251 = 29749. The code -128 carries the sequence one further, to mate in
    // 127 and 29747, so it is a win despite its sign.
    if (b > 0 || b == -128) {
        const int moves = b == -128 ? 127 : 127 - b;
        return MATE_SCORE - (2 * moves - 1);
    }
    // Losses count up from -126, which is mated now and gives -30000; -1 is a loss in 125 moves,
    // -29750. The code -127 continues after -1 with 126 moves, -29748.
    const int moves = b == -127 ? 126 : 126 + b;
    return -MATE_SCORE + 2 * moves;
}

// Runs the action with standard output redirected and returns what it printed. The action is a
// plain function pointer, so a lambda passed here cannot capture anything; data reaches it through
// the context pointer or a static variable.
std::string capturedOutput(void (*action)(void*), void* context)
{
    // Flushed first, so that text still waiting in the buffer is not taken for output of the
    // action.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    action(context);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The registry and the cache are global, while each test gets a fixture object and scratch
// directory of its own. TearDown therefore has to clear the registered paths, or a later test
// would see tables whose files are gone. It does not touch the size of the cache: a test that
// installs its own buffer puts a normal cache back itself.
class TablebaseReader : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initializeBoardForTests();
        commandLineOptions.uciMode = 0;  // messages on standard output
    }
    void TearDown() override
    {
        // Registering a null list drops what was registered. The availability flag is reset
        // separately here, because this call bypasses loadTablebases.
        registerTablebases(nullptr);
        tablebasesAvailable = false;
    }
    int load(const std::string& list) { return loadTablebases(list.c_str()); }
    // Gives the path registered for exactly this side and extent, without the fallback that lets
    // one side of a symmetric table answer for the other.
    std::string pathOf(int id, int side, int extent = 0) const
    {
        const char* path = tablebaseDescriptors[id].path[side][extent];
        // A std::string must not be built from a null pointer, so an unregistered extent becomes
        // the empty string.
        return path != nullptr ? path : "";
    }
    tbfile::ScratchDirectory dir;
};

TEST_F(TablebaseReader, MaterialTreeGivesSignedIds)
{
    // Registration looks at the file's length here and not at its entries, so sparse files of the
    // right size are enough.
    ASSERT_TRUE(writeSparseFile(dir / "kqk.nbw", KQK_WHITE));
    ASSERT_TRUE(writeSparseFile(dir / "kpkp.nbw", KPKP_SIDE));
    ASSERT_TRUE(writeSparseFile(dir / "knkn.nbw", KNKN_SIDE));
    ASSERT_EQ(load(dir.path), 0);
    // The counts run pawns, knights, bishops, rooks, queens for White and then the same for Black,
    // without the kings. A positive id means the table is read as it stands, a negative one that
    // the colours are swapped first, and 0 that there is no table.
    struct Case {
        MaterialCounts counts;
        int id;
    } cases[] = {
        {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 5},   // kqk
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -5},  // kkq
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, -6},  // kpkp: always read with the colours swapped
        {{0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, 8},   // knkn: symmetric, never -8
        {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // five white pawns
        {{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 0},   // five men besides the kings
        {{0, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // no table has four knights
    };
    for (const Case& c : cases) EXPECT_EQ(lookupMaterial(&c.counts), c.id) << c.id;
    // krk is not registered here; the tree keeps the ids of earlier
    // registrations, so only the registration test can tell.
    EXPECT_FALSE(hasTableSide(4, 0));
    EXPECT_FALSE(hasTableSide(4, 1));

    MaterialCounts parsed;
    // The second "k" switches the counting to Black: "qp" fills places 4 and 0, and "r" after it
    // goes to place 3 + 5 = 8.
    parseSignature(&parsed, "kqpkr");
    const MaterialCounts expected = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(parsed[i], expected[i]) << i;
    std::int32_t counts[MATERIAL_KINDS];
    const char* text = "qqnxkr";
    // Counting stops at the "k" and returns a pointer to it, so that a caller can go on with the
    // other side's letters from there.
    EXPECT_EQ(countSignatureLetters(counts, text), text + 4);
    EXPECT_EQ(counts[4], 2);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[0], 1);  // any other letter counts as a pawn
}

// Tells apart three questions: whether a side can answer at all, whether one of its extents has a
// path, and whether one particular extent has one.
TEST_F(TablebaseReader, RegistrationTestsMapSidesAndExtents)
{
    ASSERT_TRUE(writeSparseFile(dir / "knkn.nbw", KNKN_SIDE));
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_TRUE(isExtentRegistered(8, 1, 0));  // side 1 answers with side 0's path
    EXPECT_TRUE(hasTableSide(8, 1));
    // The answer for side 1 is worked out when asked. Its own path field stays null, so code that
    // needs the path must go to side 0.
    EXPECT_EQ(pathOf(8, 1), "");

    // A copy, so the count can be changed without disturbing the registry. 5000000000 entries fill
    // two extents of 2^31 and leave 705032704 for a third.
    TablebaseDescriptor split = tablebaseDescriptors[findTablebaseId("krbkbn")];
    split.entryCount[0] = 5000000000;
    EXPECT_EQ(extentCount(&split, 0), 3);
    const int id = findTablebaseId("krbkbn");
    ASSERT_FALSE(hasTableSide(id, 0));
    // The path goes straight into the descriptor, with no file behind it, and nothing is read from
    // it. One path in extent 2 is enough for the side to count as registered, while extent 0 still
    // does not.
    tablebaseDescriptors[id].path[0][2] = strdup("only/the/third");
    EXPECT_TRUE(isSideRegistered(id, 0));
    EXPECT_FALSE(isExtentRegistered(id, 0, 0));
}

TEST_F(TablebaseReader, DirectoriesAreTriedInListOrder)
{
    ASSERT_EQ(mkdir((dir / "tb1").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "tb2").c_str(), 0755), 0);
    // kqk lies in tb1 and tb2, krk in the current directory and tb2. The registered path thus
    // shows which directory was reached first.
    for (const char* name : {"tb1/kqk.nbw", "tb2/kqk.nbw"}) ASSERT_TRUE(writeSparseFile(dir / name, KQK_WHITE));
    for (const char* name : {"krk.nbw", "tb2/krk.nbw"}) ASSERT_TRUE(writeSparseFile(dir / name, KRK_WHITE));
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The lists below hold relative names and empty elements, which depend on the working
    // directory.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);

    EXPECT_EQ(load("tb1:tb2"), 0);
    EXPECT_EQ(pathOf(5, 0), "tb1/kqk.nbw");
    EXPECT_EQ(pathOf(4, 0), "tb2/krk.nbw");
    // A comma separates like a colon, and the empty element between two of them counts as a
    // directory. It stands before tb2, so its krk wins and is registered without any directory
    // prefix.
    EXPECT_EQ(load("tb1,,tb2"), 0);  // the current directory between them
    EXPECT_EQ(pathOf(4, 0), "krk.nbw");
    EXPECT_EQ(load("tb1;"), 0);  // a final separator adds the current directory
    EXPECT_EQ(pathOf(5, 0), "tb1/kqk.nbw");
    EXPECT_EQ(pathOf(4, 0), "krk.nbw");
    EXPECT_EQ(load("tb2/"), 0);  // no second slash
    EXPECT_EQ(pathOf(4, 0), "tb2/krk.nbw");
    EXPECT_EQ(load(""), 0);  // the empty list is the current directory
    EXPECT_EQ(pathOf(4, 0), "krk.nbw");
    // The current directory has no kqk, and the path found by the previous list must not linger.
    EXPECT_EQ(pathOf(5, 0), "");

    // The checks since the change of directory are EXPECTs, so a failing one cannot skip this line
    // and leave later tests in the scratch directory.
    ASSERT_EQ(chdir(previous), 0);
}

// Files are added from the least to the most preferred name and earlier ones stay in place. Each
// load therefore has to choose the new file over those already there.
TEST_F(TablebaseReader, NamesAreTriedInTheirOrder)
{
    const std::string base = dir.path + "/";
    // From the last try to the first: each new file takes over.
    for (const char* name : {"kqknbw.emd", "kqk_nbw_emd", "kqk_nbw.emd", "kqk.nbw.emd", "kqk.nbw"}) {
        if (std::strcmp(name, "kqk.nbw") == 0) {
            // An uncompressed file is checked by its length, so it needs the full entry count.
            ASSERT_TRUE(writeSparseFile(dir / name, KQK_WHITE));
        } else {
            // A header without blocks is enough to register a compressed file, provided that it
            // states the right entry count.
            ASSERT_TRUE(tbtest::writeImageFile(dir / name, tbtest::headerOnlyImage(KQK_WHITE)));
        }
        ASSERT_EQ(load(dir.path), 0) << name;
        EXPECT_EQ(pathOf(5, 0), base + name);
        // The compressed table is present exactly when a compressed name was chosen, so replacing
        // such a file by the plain one must also clear it.
        EXPECT_EQ(tablebaseDescriptors[5].compressedTable[0][0] != nullptr, std::strcmp(name, "kqk.nbw") != 0) << name;
    }
    // The form without "_" is never tried for six men, the others are.
    ASSERT_TRUE(writeSparseFile(dir / "knnknnnbw.emd", 0));
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_FALSE(hasTableSide(146, 0));
    ASSERT_TRUE(tbtest::writeImageFile(dir / "knnknn_nbw.emd",
                                       tbtest::headerOnlyImage(tablebaseDescriptors[146].entryCount[0])));
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(pathOf(146, 0), base + "knnknn_nbw.emd");
    // Split tables: only the suffixed name and its ".emd" form.
    ASSERT_TRUE(writeSparseFile(dir / "kqpkqp.0_nbw.emd", 0));
    ASSERT_EQ(load(dir.path), 0);
    const int split = findTablebaseId("kqpkqp");
    EXPECT_FALSE(hasTableSide(split, 0));
    // The header has to describe one extent, not the whole side.
    ASSERT_TRUE(tbtest::writeImageFile(dir / "kqpkqp.0.nbw.emd", tbtest::headerOnlyImage(TWO_GIB)));  // a full extent
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(pathOf(split, 0), base + "kqpkqp.0.nbw.emd");
    ASSERT_TRUE(writeSparseFile(dir / "kqpkqp.0.nbw", 0));
    ASSERT_EQ(load(dir.path), 0);
    // The plain file wins over the compressed one although it is empty: its length is not held
    // against it for this table.
    EXPECT_EQ(pathOf(split, 0), base + "kqpkqp.0.nbw");
    EXPECT_EQ(pathOf(split, 0, 1), "");
}

TEST_F(TablebaseReader, CompressedFilesAreReadThroughTheCache)
{
    // Each entry is 126, mate in 1, so the expected score does not depend on which entry the
    // position maps to.
    const tbtest::Bytes mateInOne(std::size_t(KRK_WHITE), 126);
    const tbtest::Bytes image = tbtest::compress(mateInOne);
    ASSERT_TRUE(tbtest::writeImageFile(dir / "krk.nbw.emd", image));
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_TRUE(tablebasesAvailable);
    EXPECT_TRUE(hasTableSide(4, 0));
    const Position pos = fromFen(KRK_MATE_IN_ONE);
    EXPECT_EQ(probeTablebase(&pos), 29999);
    // Without its blocks the file still registers, but no block can be read:
    // no score, and the failed read drops the side.
    const std::size_t header = readBigEndian32(image.data() + HEADER_SIZE_FIELD);
    // The image is cut at the header length that it records itself, which keeps the header whole
    // and removes the blocks behind it.
    ASSERT_TRUE(tbtest::writeImageFile(dir / "krk.nbw.emd", tbtest::Bytes(image.begin(), image.begin() + header)));
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(probeTablebase(&pos), TB_NO_SCORE);
    EXPECT_FALSE(hasTableSide(4, 0));
}

// A block that decodes, but not to the bytes its record describes, fails
// like a block that cannot be decoded: its side answers nothing more, the
// other side goes on.
TEST_F(TablebaseReader, CompressedBlocksThatDecodeToOtherBytesAreRefused)
{
    // Entries that differ, so that a wrong block shows; four blocks a side.
    tbtest::Bytes white(static_cast<std::size_t>(KRK_WHITE)), black(static_cast<std::size_t>(KRK_BLACK));
    // The values run from -125 to 124, so none is the no-score code 127. They repeat every 250
    // entries, which does not divide the block length of 8192, so equal offsets in different
    // blocks hold different values: entry 0 is -125, while entry 16384, the start of block 2, is
    // 63.
    for (std::size_t i = 0; i < white.size(); ++i) white[i] = std::uint8_t(i * 7 % 250 - 125);
    for (std::size_t i = 0; i < black.size(); ++i) black[i] = std::uint8_t(i * 11 % 250 - 125);
    const tbtest::Bytes intact = tbtest::compress(white);
    ASSERT_TRUE(tbtest::writeImageFile(dir / "krk.nbw.emd", intact));
    ASSERT_TRUE(tbtest::writeImageFile(dir / "krk.nbb.emd", tbtest::compress(black)));
    ASSERT_EQ(load(dir.path), 0);
    // The right answers of both sides, recorded while both files are intact; the white file is
    // replaced below.
    std::vector<int> values[2];
    for (int side = 0; side < 2; ++side)
        for (std::int64_t i = 0; i < (side == 0 ? KRK_WHITE : KRK_BLACK); ++i)
            values[side].push_back(readTableValue(4, side, UINT64(i)));

    struct Case {
        const char* what;
        tbtest::Bytes image;
    } cases[] = {
        {"a flipped bit in block 1", tbtest::flipBitThatStillDecodes(intact, 1, [](auto&, auto&) { return true; })},
        {"blocks 0 and 2 swapped", tbtest::swapBlocks(intact, 0, 2)},
    };
    const UINT64 lastBlock = 3 * 8192 + 100;  // intact in both
    for (const Case& c : cases) {
        // The image is decoded apart from the reader under test. Code 0 and an unchanged length
        // show that the decoder itself finds nothing wrong, so the reader can notice the
        // difference only from the contents.
        const tbtest::ReadBack back = tbtest::readImage(c.image);
        ASSERT_EQ(back.code, 0) << c.what;
        ASSERT_EQ(back.data.size(), white.size()) << c.what;
        std::size_t changed = 0;
        while (changed < white.size() && back.data[changed] == white[changed]) ++changed;
        // The changed entry has to lie before the intact one, or the check of the last block would
        // not be a check of an unaffected block.
        ASSERT_LT(changed, lastBlock) << c.what;
        ASSERT_TRUE(tbtest::writeImageFile(dir / "krk.nbw.emd", c.image));
        ASSERT_EQ(load(dir.path), 0);
        // Read before the changed entry, because the failure in the next step drops the whole
        // side, and then this block would get no answer either.
        EXPECT_EQ(readTableValue(4, 0, lastBlock), values[0][lastBlock]) << c.what;
        EXPECT_EQ(readTableValue(4, 0, changed), TB_VALUE_UNKNOWN) << c.what;
        EXPECT_FALSE(hasTableSide(4, 0)) << c.what;
        EXPECT_EQ(readTableValue(4, 1, changed), values[1][changed]) << c.what;
        EXPECT_TRUE(hasTableSide(4, 1)) << c.what;
    }
}

// Calls the size check directly, so no file of several gigabytes is needed. A split side accepts
// the length of a full extent or of the last one, whichever extent is asked about: extent 2 passes
// here with the full length and extent 0 with the last one's.
TEST_F(TablebaseReader, SplitSizesAcceptEitherExtentLength)
{
    const int id = findTablebaseId("krbkbn");
    // A reference into the live registry, unlike the copy in the registration test, because
    // checkTableFileSize looks the table up by id. The count must be put back before the test
    // ends.
    TablebaseDescriptor& table = tablebaseDescriptors[id];
    const std::int64_t kept = table.entryCount[0];
    table.entryCount[0] = 5000000000;
    EXPECT_TRUE(checkTableFileSize(id, 0, 2, std::uint64_t(TWO_GIB), "full"));
    // 5000000000 - 2 * 2147483648 = 705032704, the entries left for the last extent.
    EXPECT_TRUE(checkTableFileSize(id, 0, 0, 705032704, "last"));
    EXPECT_FALSE(checkTableFileSize(id, 0, 0, 705032705, "neither"));
    table.entryCount[0] = kept;
    // 27036 is the range of the index, 27030 the number of entries stored. A table that is not
    // split must match the stored number exactly.
    EXPECT_FALSE(checkTableFileSize(4, 0, 0, 27036, "krk.nbw"));
    EXPECT_TRUE(checkTableFileSize(4, 0, 0, std::uint64_t(KRK_WHITE), "krk.nbw"));
}

TEST_F(TablebaseReader, LongPathElementsAreHandled)
{
    std::string nested = dir.path;
    for (int level = 0; level < 12; ++level) {
        // Each level adds a slash and 100 letters, so twelve levels give 1212 characters on top of
        // the scratch directory's own path, while each single name stays within the usual limit of
        // 255.
        nested += "/" + std::string(100, char('a' + level));
        ASSERT_EQ(mkdir(nested.c_str(), 0755), 0) << nested.size();
    }
    ASSERT_GT(nested.size(), 1024u);
    ASSERT_TRUE(writeSparseFile(nested + "/kqk.nbw", KQK_WHITE));
    EXPECT_EQ(load(dir.path + ":" + nested), 0);
    EXPECT_EQ(pathOf(5, 0), nested + "/kqk.nbw");
    // Far beyond what a file name may hold. The lookup must pass over this element, and the
    // message must still repeat the whole list without cutting it.
    const std::string missing(5000, 'x');
    std::string listed = missing + ":" + dir.path;
    auto tryMissing = [](void* list) { EXPECT_EQ(loadTablebases(static_cast<std::string*>(list)->c_str()), -1); };
    const std::string text = capturedOutput(tryMissing, &listed);
    EXPECT_EQ(text, "### Error while looking for tablebases in " + listed + " ###\n");
}

TEST_F(TablebaseReader, ARegistrationReplacesThePreviousOne)
{
    ASSERT_TRUE(writeSparseFile(dir / "kqk.nbw", KQK_WHITE));
    ASSERT_EQ(load(dir.path), 0);
    const std::string first = pathOf(5, 0);
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(pathOf(5, 0), first);
    // The result is the number of men including the kings, not a count of files: a single kqk file
    // gives 3.
    EXPECT_EQ(registerTablebases(dir.path.c_str()), 3);
    EXPECT_EQ(registerTablebases(nullptr), 0);
    // Registers kqk once more, so that the failing load below has something to clear. Without this
    // the last two checks would hold even if a failure left the old state alone.
    ASSERT_EQ(load(dir.path), 0);

    std::string empty = dir / "nothing-here";
    auto tryEmpty = [](void* list) { EXPECT_EQ(loadTablebases(static_cast<std::string*>(list)->c_str()), -1); };
    EXPECT_EQ(capturedOutput(tryEmpty, &empty), "### Error while looking for tablebases in " + empty + " ###\n");
    EXPECT_FALSE(tablebasesAvailable);
    EXPECT_FALSE(hasTableSide(5, 0));
}

// Shows that the least recently used block is evicted. The file is changed behind the cache's
// back: an old value proves that the answer came from a slot, a new one that the block was read
// again.
TEST_F(TablebaseReader, CacheHitsAndEvictions)
{
    // krkp with Black to move: 4981504 bytes, 609 blocks; block b starts with b % 120 + 1.
    const int id = findTablebaseId("krkp");
    const std::string file = dir / "krkp.nbb";
    ASSERT_TRUE(writeSparseFile(file, 4981504));
    for (int block = 0; block < 609; ++block) ASSERT_TRUE(tbfile::overwriteByte(file, block * 8192LL, block % 120 + 1));
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(cacheSlotCount, sizeof(void*) == 8 ? 506u : 507u);
    const unsigned slots = unsigned(cacheSlotCount);
    // The table needs more blocks than there are slots, or nothing would ever be evicted.
    ASSERT_LT(slots, 609u);

    EXPECT_EQ(readCachedByte(id, 1, 0, 0), 1);
    ASSERT_TRUE(tbfile::overwriteByte(file, 0, 99));
    EXPECT_EQ(readCachedByte(id, 1, 0, 0), 1);  // a hit does not touch the file
    // Blocks 1 to slots - 1 take the remaining slots, so the cache is now exactly full and block 0
    // is its oldest entry until the next line touches it.
    for (unsigned block = 1; block < slots; ++block) EXPECT_EQ(readCachedByte(id, 1, block, 0), int(block % 120 + 1));
    EXPECT_EQ(readCachedByte(id, 1, 0, 0), 1);                         // block 0 becomes the newest
    // With 506 slots this reads block 506, whose first byte is 506 % 120 + 1 = 27. If age were
    // counted from loading and not from the last use, block 0 would go instead, and the later read
    // of it would give 99.
    EXPECT_EQ(readCachedByte(id, 1, slots, 0), int(slots % 120 + 1));  // evicts block 1, the oldest
    ASSERT_TRUE(tbfile::overwriteByte(file, 8192, 77));
    ASSERT_TRUE(tbfile::overwriteByte(file, 2 * 8192, 55));
    EXPECT_EQ(readCachedByte(id, 1, 0, 0), 1);
    // Block 2 answers 3, its old value, and not the 55 now in the file: it was the next oldest,
    // and one new block may evict only one old one.
    EXPECT_EQ(readCachedByte(id, 1, 2, 0), 3);
    EXPECT_EQ(readCachedByte(id, 1, 1, 0), 77);  // read again from the file
    // A new registration empties the cache.
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(readCachedByte(id, 1, 0, 0), 99);
}

TEST_F(TablebaseReader, AShortBlockAnswersOnlyWhatTheFileHolds)
{
    ASSERT_TRUE(writeUniformFile(dir / "kqk.nbw", KQK_WHITE, 0x11));
    // kbnknn with White to move has more than 2^31 entries, so its file is not measured.
    ASSERT_TRUE(writeSparseFile(dir / "kbnknn.nbw", 100, {{50, 7}}));
    ASSERT_EQ(load(dir.path), 0);
    const int id = findTablebaseId("kbnknn");
    // Room for exactly one slot, so each new block has to reuse it. The buffer is static because
    // the cache goes on using it after the call that assigns it.
    alignas(CacheSlot) static unsigned char oneSlot[sizeof(CacheSlot) + CACHE_SLOT_DATA_SIZE];
    ASSERT_TRUE(assignCacheBuffer(oneSlot, sizeof oneSlot));
    ASSERT_EQ(cacheSlotCount, 1u);
    // Fills the slot with 0x11 up to and beyond offset 500. The short block read next does not
    // reach that far, so an answer of 0x11 later would be a leftover of kqk.
    EXPECT_EQ(readCachedByte(5, 0, 0, 500), 0x11);
    EXPECT_EQ(readCachedByte(id, 0, 0, 50), 7);  // the same slot, now holding 100 bytes
    EXPECT_EQ(readCachedByte(id, 0, 0, 99), 0);
    EXPECT_EQ(readCachedByte(id, 0, 0, 500), TB_VALUE_UNKNOWN);
    EXPECT_EQ(readTableValue(id, 0, 500), TB_VALUE_UNKNOWN);
    EXPECT_TRUE(hasTableSide(id, 0));  // a short file is not a read error
    // Takes the cache off the local buffer and gives it a normal size again for the tests that
    // follow.
    ASSERT_EQ(setTablebaseCache(4), 0);
}

// A slot taken for another side's block leaves the chain of the block it
// held, which must then be read from its file again.
TEST_F(TablebaseReader, ASlotTakenForAnotherSideAnswersOnlyForItsNewBlock)
{
    // Different fill values, so that a byte from the wrong table is recognised.
    ASSERT_TRUE(writeUniformFile(dir / "kqk.nbw", KQK_WHITE, 0x11));
    ASSERT_TRUE(writeUniformFile(dir / "krk.nbw", KRK_WHITE, 0x22));
    ASSERT_EQ(load(dir.path), 0);
    alignas(CacheSlot) static unsigned char oneSlot[sizeof(CacheSlot) + CACHE_SLOT_DATA_SIZE];
    ASSERT_TRUE(assignCacheBuffer(oneSlot, sizeof oneSlot));
    EXPECT_EQ(readCachedByte(5, 0, 0, 0), 0x11);
    EXPECT_EQ(readCachedByte(4, 0, 0, 0), 0x22);  // takes kqk's slot
    // If the old chain still led to the slot, this would find krk's 0x22 there.
    EXPECT_EQ(readCachedByte(5, 0, 0, 0), 0x11);
    ASSERT_EQ(setTablebaseCache(4), 0);
}

TEST_F(TablebaseReader, ReadsPastTwoGibibytesAndStopsAtTheEntryCount)
{
    const int id = findTablebaseId("kbnknn");
    const std::int64_t count = tablebaseDescriptors[id].entryCount[0];
    ASSERT_GT(count, TWO_GIB + 8192);
    // The byte 9 at offset 100 catches a large offset that lost its high bits. The file is two
    // blocks longer than the table, so the 5 at entry count can be read from the disk, and only
    // the check against the entry count can keep it out.
    ASSERT_TRUE(writeSparseFile(dir / "kbnknn.nbw", count + 16384,
                                {{100, 9}, {TWO_GIB + 100, 42}, {count - 1, 6}, {count, 5}}));
    ASSERT_EQ(load(dir.path), 0);
    // 262144 * 8192 = 2^31, so this is the first block past two gibibytes.
    EXPECT_EQ(readCachedByte(id, 0, 262144, 100), 42);  // file offset 2^31 + 100, not 100
    // A winning byte is moved up by 32640 onto the scale of the two-byte tables: 126 becomes
    // 32766, which is mate in 1 there too.
    EXPECT_EQ(readTableValue(id, 0, UINT64(TWO_GIB) + 100), 42 + 32640);
    EXPECT_EQ(readTableValue(id, 0, 100), 9 + 32640);
    EXPECT_EQ(readTableValue(id, 0, UINT64(count - 1)), 6 + 32640);
    EXPECT_EQ(readTableValue(id, 0, UINT64(count)), TB_VALUE_UNKNOWN);  // in the file, past the table
}

// Block numbers and entries are counted over the whole side; the reader has to turn them into an
// extent and a place within it.
TEST_F(TablebaseReader, SplitTablesReadTheirExtents)
{
    const int id = findTablebaseId("krbkbn");
    ASSERT_EQ(tablebaseDescriptors[id].flags & TB_SPLIT, TB_SPLIT);
    ASSERT_EQ(extentCount(&tablebaseDescriptors[id], 0), 3);
    ASSERT_TRUE(writeSparseFile(dir / "krbkbn.0.nbw", 10, {{0, 3}}));
    ASSERT_TRUE(writeSparseFile(dir / "krbkbn.1.nbw", 10, {{0, 4}}));
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(registerTablebases(dir.path.c_str()), 6);
    ASSERT_EQ(setTablebaseCache(4), 0);
    EXPECT_EQ(readCachedByte(id, 0, 0, 0), 3);
    EXPECT_EQ(readCachedByte(id, 0, 262144, 0), 4);                                       // extent 1, its offset 0
    // Entry 2 * 2^31 + 5 falls into extent 2, which has no file. That is an unknown value and not
    // a read error, so the side goes on answering from its other extents.
    EXPECT_EQ(readTableValue(id, 0, UINT64(2) * UINT64(TWO_GIB) + 5), TB_VALUE_UNKNOWN);  // extent 2 is missing
    EXPECT_TRUE(hasTableSide(id, 0));
}

TEST_F(TablebaseReader, TwoByteValuesOutsideAnyDistanceAreUnknown)
{
    // kpppkp: two-byte entries, one file per side, not measured.
    const int id = findTablebaseId("kpppkp");
    ASSERT_EQ(tablebaseDescriptors[id].flags, TB_TWO_BYTE);
    // A win in n moves is stored as 32767 - n, a loss in n moves as -32766 + n. The value 100
    // would thus mean a win in 32667 moves, and such impossible distances must not turn into
    // scores.
    struct Case {
        int stored;
        int read;
    } cases[] = {
        {32766, 32766},              // mate in 1
        {32767 - 262, 32767 - 262},  // mate in 262
        {32767 - 501, TB_VALUE_UNKNOWN},
        {100, TB_VALUE_UNKNOWN},
        {0, 0},
        {-32766, -32766},  // mated now
        {-32766 + 300, -32766 + 300},
        {-32766 + 501, TB_VALUE_UNKNOWN},
        {-32767, TB_VALUE_UNKNOWN},
        {-32768, TB_VALUE_UNKNOWN},
        {-100, TB_VALUE_UNKNOWN},
        {32767, TB_VALUE_UNKNOWN},
    };
    // 2^30 entries of two bytes each start at byte 2^31, so this test also covers large offsets in
    // two-byte tables.
    const std::int64_t base = TWO_GIB / 2;  // at byte 2^31
    const std::string file = dir / "kpppkp.nbw";
    ASSERT_TRUE(writeSparseFile(file, 2 * (base + 64)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int v = cases[i].stored;
        // The low byte comes first: -32766 is 0x8002 and is written as 0x02, 0x80.
        ASSERT_TRUE(tbfile::overwriteByte(file, 2 * (base + std::int64_t(i)), v & 0xFF));
        ASSERT_TRUE(tbfile::overwriteByte(file, 2 * (base + std::int64_t(i)) + 1, (v >> 8) & 0xFF));
    }
    ASSERT_EQ(load(dir.path), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(readTableValue(id, 0, UINT64(base) + i), cases[i].read) << cases[i].stored;
}

TEST_F(TablebaseReader, ByteCodesBecomeScores)
{
    const Position whiteToMove = fromFen(KRK_MATE_IN_ONE);
    const Position blackToMove = fromFen("7k/8/6K1/8/8/8/8/R7 b - - 0 1");
    struct Case {
        int byte;
        int score;
    } cases[] = {{126, 29999}, {-126, -30000}, {-1, -29750},   {-128, 29747}, {127, TB_NO_SCORE},
                 {0, 0},       {1, 29749},     {-127, -29748}, {60, 29867}};
    for (const Case& c : cases) {
        // Holds the helper against scores written out as numbers, since other tests take their
        // expected values from it alone.
        ASSERT_EQ(scoreOfByte(c.byte), c.score) << c.byte;
        ASSERT_TRUE(writeUniformFile(dir / "krk.nbw", KRK_WHITE, c.byte));
        // Black's file gets the negated code, so that reading the wrong side shows for most codes.
        // Negating -128 gives 128, which as a byte is -128 again; the expectation for Black below
        // allows for that.
        ASSERT_TRUE(writeUniformFile(dir / "krk.nbb", KRK_BLACK, -c.byte));
        // A new load for each code, because blocks of the previous files may still be in the
        // cache.
        ASSERT_EQ(load(dir.path), 0);
        EXPECT_EQ(probeTablebase(&whiteToMove), c.score) << c.byte;
        EXPECT_EQ(probeTablebase(&blackToMove), scoreOfByte(c.byte == -128 ? -128 : -c.byte)) << c.byte;
    }
}

TEST_F(TablebaseReader, KppkpLongLossesNeedNoFile)
{
    const int id = findTablebaseId("kppkp");
    ASSERT_EQ(id, 36);
    ASSERT_TRUE(writeSparseFile(dir / "kppkp.nbb", 89391280, {{59592489, 5}, {59592490, 5}}));
    ASSERT_EQ(load(dir.path), 0);
    // The file is deleted once it is registered, so an entry that still gets an answer cannot have
    // come from it.
    ASSERT_EQ(std::remove((dir / "kppkp.nbb").c_str()), 0);
    for (UINT64 entry : {56802428ull, 56811076ull, 56849992ull, 56858640ull, 59592489ull, 67775659ull, 71071628ull})
        EXPECT_EQ(readTableValue(id, 1, entry), -32639) << entry;
    // -32639 stands for a loss in 32766 - 32639 = 127 moves, scored -30000 + 2 * 127 = -29746. A
    // one-byte loss reaches only 126 moves, so the table itself cannot hold this value.
    EXPECT_EQ(tablebaseScore(32639 - 32766), -29746);
    EXPECT_TRUE(hasTableSide(id, 1));
    EXPECT_EQ(readTableValue(id, 1, 59592490), TB_VALUE_UNKNOWN);  // this one needs the file
    // The failed read dropped the side, which also confirms that the entries above never tried the
    // file.
    EXPECT_FALSE(hasTableSide(id, 1));
}

TEST_F(TablebaseReader, ColoursAreSwappedWhereTheTableHoldsTheOtherSide)
{
    // Only the Black-to-move files: a position reads them exactly when its
    // table side is side 1.
    ASSERT_TRUE(writeUniformFile(dir / "krk.nbb", KRK_BLACK, 50));
    ASSERT_TRUE(writeUniformFile(dir / "kpkp.nbb", KPKP_SIDE, 60));
    ASSERT_TRUE(writeUniformFile(dir / "knkn.nbw", KNKN_SIDE, 40));
    ASSERT_EQ(load(dir.path), 0);
    // Scores are given from the view of the side to move. Swapping the colours swaps that side as
    // well, so the stored score is expected unchanged, without a change of sign. The fill values
    // 50, 60 and 40 differ from table to table.
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"7K/8/6k1/8/8/8/8/r7 w - - 0 1", scoreOfByte(50)},  // kkr, White to move: krk side 1
        {"7K/8/6k1/8/8/8/8/r7 b - - 0 1", TB_NO_SCORE},      // krk side 0 is missing
        {"7k/8/6K1/8/8/8/8/R7 b - - 0 1", scoreOfByte(50)},
        {"4k3/8/8/8/8/2p5/4P3/4K3 w - - 0 1", scoreOfByte(60)},  // kpkp: swapped with either side to move
        {"4k3/8/8/8/8/2p5/4P3/4K3 b - - 0 1", TB_NO_SCORE},
        {"4k3/8/8/3n4/8/2N5/8/4K3 b - - 0 1", scoreOfByte(40)},  // knkn, Black to move, through side 0
        {"4k3/8/8/3n4/8/2N5/8/4K3 w - - 0 1", scoreOfByte(40)},
        {"4k3/8/8/8/8/8/8/2Q1K3 w - - 0 1", TB_NO_SCORE},  // no kqk
    };
    for (const Case& c : cases) {
        const Position pos = fromFen(c.fen);
        EXPECT_EQ(probeTablebase(&pos), c.score) << c.fen;
    }
}

TEST_F(TablebaseReader, UnsafePositionsGetNoScore)
{
    ASSERT_TRUE(writeUniformFile(dir / "krk.nbw", KRK_WHITE, 100));
    ASSERT_TRUE(writeUniformFile(dir / "krk.nbb", KRK_BLACK, 100));
    ASSERT_TRUE(writeUniformFile(dir / "kpkp.nbb", KPKP_SIDE, 100));
    ASSERT_TRUE(writeUniformFile(dir / "kpkp.nbw", KPKP_SIDE, 100));
    ASSERT_TRUE(writeUniformFile(dir / "kpk.nbw", 81664, 100));
    ASSERT_EQ(load(dir.path), 0);
    // 100 is mate in 27, so 30000 - 53 = 29947. With uniform files any entry that is read gives
    // this score; a missing score therefore means that the position was refused.
    const int answer = scoreOfByte(100);
    struct Case {
        const char* what;
        Position pos;
        int score;
    } cases[] = {
        {"krk", makePosition({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE), answer},
        {"two white kings",
         makePosition({{WHITE_KING, G6}, {WHITE_KING, C3}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE), TB_NO_SCORE},
        {"no black king", makePosition({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_ROOK, H8}}, WHITE), TB_NO_SCORE},
        {"kings side by side", makePosition({{WHITE_KING, G7}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE),
         TB_NO_SCORE},
        {"kpk", makePosition({{WHITE_KING, E1}, {WHITE_PAWN, A2}, {BLACK_KING, E8}}, WHITE), answer},
        {"pawn on the last rank", makePosition({{WHITE_KING, E1}, {WHITE_PAWN, A8}, {BLACK_KING, E6}}, WHITE),
         TB_NO_SCORE},
        {"pawn on the first rank", makePosition({{WHITE_KING, E1}, {WHITE_PAWN, A1}, {BLACK_KING, E8}}, WHITE),
         TB_NO_SCORE},
        {"four rooks",
         makePosition({{WHITE_KING, E1},
                       {WHITE_ROOK, A2},
                       {WHITE_ROOK, B2},
                       {WHITE_ROOK, C2},
                       {WHITE_ROOK, D2},
                       {BLACK_KING, E8}},
                      WHITE),
         TB_NO_SCORE},
        {"real en passant",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E5}, {BLACK_PAWN, D5}, {BLACK_KING, A8}}, WHITE, D6), answer},
        {"en passant not attacked",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, A5}, {BLACK_PAWN, D5}, {BLACK_KING, H8}}, WHITE, D6), answer},
        {"en passant without the passed pawn",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E5}, {BLACK_PAWN, H5}, {BLACK_KING, A8}}, WHITE, D6),
         TB_NO_SCORE},
        {"en passant onto a man",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E5}, {BLACK_PAWN, D5}, {BLACK_KING, D6}}, WHITE, D6),
         TB_NO_SCORE},
        {"en passant past a man",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E5}, {BLACK_PAWN, D5}, {BLACK_KING, D7}}, WHITE, D6),
         TB_NO_SCORE},
        {"en passant on the wrong rank",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E4}, {BLACK_PAWN, D4}, {BLACK_KING, A8}}, WHITE, D5),
         TB_NO_SCORE},
        {"black takes en passant",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E4}, {BLACK_PAWN, D4}, {BLACK_KING, A8}}, BLACK, E3), answer},
    };
    for (const Case& c : cases) EXPECT_EQ(probeTablebase(&c.pos), c.score) << c.what;

    // A krk position with White to move whose number lies past the stored
    // entries (the range holds 27036 numbers) is answered as unknown.
    bool found = false;
    for (int k1 = 0; k1 < 64 && !found; ++k1)
        for (int k2 = 0; k2 < 64 && !found; ++k2)
            for (int r = 0; r < 64 && !found; ++r) {
                // Overlapping men and neighbouring kings are refused for other reasons and would
                // prove nothing about the index.
                if (k1 == k2 || r == k1 || r == k2 || squareDistance[k1][k2] <= 1) continue;
                std::int32_t white[16] = {}, black[16] = {};
                white[PIECE_SLOT_ROOKS] = r;
                white[PIECE_SLOT_KING] = k1;
                black[PIECE_SLOT_KING] = k2;
                // Asks the index function itself for the number and passes over those with a
                // stored entry; what remains are numbers from 27030 up.
                if (tablebaseDescriptors[4].indexFunction[0](white, black, TB_NO_EP, 0) < UINT64(KRK_WHITE)) continue;
                found = true;
                const Position pos = makePosition({{WHITE_KING, k1}, {WHITE_ROOK, r}, {BLACK_KING, k2}}, WHITE);
                EXPECT_EQ(probeTablebase(&pos), TB_NO_SCORE) << k1 << " " << k2 << " " << r;
            }
    // Without this the test would pass unnoticed if the search met no such position.
    EXPECT_TRUE(found);
}

// An en-passant square that no pawn of the side to move attacks is not
// passed to the index: the position reads the entry it has without the
// square. The entries differ, so that a read of any other entry shows.
TEST_F(TablebaseReader, AnUnattackedEnPassantSquareReadsTheEntryWithoutIt)
{
    tbtest::Bytes entries(static_cast<std::size_t>(KPKP_SIDE));
    // The values run from -125 to 125, so no entry holds the no-score code 127.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = std::uint8_t(i % 251 - 125);
    ASSERT_TRUE(tbtest::writeImageFile(dir / "kpkp.nbw", entries));
    ASSERT_TRUE(tbtest::writeImageFile(dir / "kpkp.nbb", entries));
    ASSERT_EQ(load(dir.path), 0);
    struct Case {
        const char* what;
        Position pos;
        bool taken;  // a pawn of the side to move attacks the square
    } cases[] = {
        {"far away", makePosition({{WHITE_KING, E1}, {WHITE_PAWN, A5}, {BLACK_PAWN, D5}, {BLACK_KING, H8}}, WHITE, D6),
         false},
        {"beside, a rank short",
         makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E4}, {BLACK_PAWN, D5}, {BLACK_KING, H8}}, WHITE, D6), false},
        {"Black to move",
         makePosition({{WHITE_KING, H1}, {WHITE_PAWN, E4}, {BLACK_PAWN, G5}, {BLACK_KING, A8}}, BLACK, E3), false},
        {"taken", makePosition({{WHITE_KING, E1}, {WHITE_PAWN, E5}, {BLACK_PAWN, D5}, {BLACK_KING, A8}}, WHITE, D6),
         true},
    };
    for (const Case& c : cases) {
        // The same position without the square gives the reference score.
        Position without = c.pos;
        without.enPassantSquare = NO_SQUARE;
        const int score = probeTablebase(&without);
        // Needed before the comparison, because two refused positions would also agree with each
        // other.
        ASSERT_NE(score, TB_NO_SCORE) << c.what;
        if (c.taken) {
            EXPECT_NE(probeTablebase(&c.pos), score) << c.what;  // another entry, behind all others
        } else {
            EXPECT_EQ(probeTablebase(&c.pos), score) << c.what;
        }
    }
}

TEST_F(TablebaseReader, CacheSizesThatCannotBeHad)
{
    ASSERT_TRUE(writeUniformFile(dir / "krk.nbw", KRK_WHITE, 126));
    ASSERT_EQ(load(dir.path), 0);
    const Position pos = fromFen(KRK_MATE_IN_ONE);
    ASSERT_EQ(probeTablebase(&pos), 29999);
    if constexpr (sizeof(void*) == 4) {
        // 4096 MB do not fit a 32-bit size: the request fails instead of
        // wrapping to an empty buffer, and the cache in place stays.
        auto huge = [](void*) { EXPECT_EQ(setTablebaseCache(4096), -1); };
        EXPECT_EQ(capturedOutput(huge, nullptr), "### Could not allocate tablebase cache (4294967296 bytes). ###\n");
        EXPECT_EQ(probeTablebase(&pos), 29999);
    }
    auto none = [](void*) { EXPECT_EQ(setTablebaseCache(0), -2); };
    EXPECT_EQ(capturedOutput(none, nullptr), "### Could not set tablebase cache size (0 bytes). ###\n");
    // A size of 0 takes the old cache away. With no slot to read into, the probe cannot answer,
    // but the side stays registered, as the later probe shows.
    EXPECT_EQ(cacheSlotCount, 0u);
    EXPECT_EQ(probeTablebase(&pos), TB_NO_SCORE);
    EXPECT_EQ(setTablebaseCache(1), 0);
    // The size counts whole slots, each with its header and its data; what is left of the megabyte
    // stays unused.
    EXPECT_EQ(cacheSlotCount, (1u << 20) / (sizeof(CacheSlot) + CACHE_SLOT_DATA_SIZE));
    EXPECT_EQ(probeTablebase(&pos), 29999);
}

TEST_F(TablebaseReader, VanishedFilesAreDroppedSilently)
{
    ASSERT_TRUE(writeUniformFile(dir / "krk.nbw", KRK_WHITE, 126));
    ASSERT_EQ(load(dir.path), 0);
    // Deleted between registration and the first probe. The probe then finds nothing to read,
    // which shows that the reader does not keep the file open from registration on.
    ASSERT_EQ(std::remove((dir / "krk.nbw").c_str()), 0);
    // Static, so that the lambda can use it without a capture, as capturedOutput requires.
    static Position pos;
    pos = fromFen(KRK_MATE_IN_ONE);
    auto probe = [](void*) { EXPECT_EQ(probeTablebase(&pos), TB_NO_SCORE); };
    EXPECT_EQ(capturedOutput(probe, nullptr), "");
    EXPECT_FALSE(hasTableSide(4, 0));
    // Back in place, the file is read again only after a new registration.
    ASSERT_TRUE(writeUniformFile(dir / "krk.nbw", KRK_WHITE, 126));
    EXPECT_EQ(probeTablebase(&pos), TB_NO_SCORE);
    ASSERT_EQ(load(dir.path), 0);
    EXPECT_EQ(probeTablebase(&pos), 29999);
}

// Several search threads probe at once; the lock keeps the cache whole.
TEST_F(TablebaseReader, ThreadsProbeTogether)
{
    std::vector<std::int8_t> bytes(KRK_BLACK);
    // Values from -100 to 99, so each entry gives a score and differs from its neighbours.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::int8_t(i % 200 - 100);
    std::FILE* out = std::fopen((dir / "krk.nbb").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    ASSERT_EQ(std::fclose(out), 0);
    ASSERT_EQ(load(dir.path), 0);
    // Two slots for a file of four blocks, so the threads keep taking slots from each other.
    alignas(CacheSlot) static unsigned char twoSlots[2 * (sizeof(CacheSlot) + CACHE_SLOT_DATA_SIZE)];
    ASSERT_TRUE(assignCacheBuffer(twoSlots, sizeof twoSlots));  // blocks keep coming from the file

    std::vector<Position> positions;
    std::vector<int> expected;
    for (int k2 : {H8, A8, D5, E4}) {
        for (int r = 0; r < 64; ++r) {
            // Leaves out squares that are occupied and those next to the black king.
            if (r == k2 || r == A1 || squareDistance[r][k2] <= 1) continue;
            positions.push_back(makePosition({{WHITE_KING, A1}, {WHITE_ROOK, r}, {BLACK_KING, k2}}, BLACK));
            // Probed by a single thread before the others start, as the reference for them.
            expected.push_back(probeTablebase(&positions.back()));
            EXPECT_NE(expected.back(), TB_NO_SCORE) << r << " " << k2;
        }
    }
    // One counter per thread, so the threads share no counter and need no lock of their own for
    // it.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Threads 0 and 2 go through the even positions and 1 and 3 through the odd ones, so
            // the same blocks are wanted by several threads at once.
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = t; i < positions.size(); i += 2)
                    if (probeTablebase(&positions[i]) != expected[i]) ++wrong[t];
        });
    // The counters may be read only after all threads have ended, and the cache may be replaced
    // only then too.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
    ASSERT_EQ(setTablebaseCache(4), 0);
}

}  // namespace
