// Compressed tables registered and probed: the generated tables, compressed
// by the tool, give the values of the uncompressed files for every entry
// under each compressed name form; files with damaged headers are skipped
// with the registration's messages in the log, damaged blocks fail single
// reads, also when they still decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "tablebase/block_cache.h"
#include "tablebase/descriptor.h"
#include "tablebase/file_discovery.h"
#include "tablebase/index_tables.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tests/process_runner.h"
#include "tests/search_test_support.h"
#include "tests/tablebase_compressed_support.h"
#include "tests/tablebase_test_support.h"
#include "tools/support/engine_pipe.h"

namespace {

// Only success or failure is passed on; the tool's messages are dropped.
bool compressFile(const std::string& in, const std::string& out)
{
    ProcessOptions options;
    options.arguments = {in, out};
    options.timeoutMillis = 120000;
    return runProcess(CORVINA_TABLEBASE_COMPRESS, options).exitCode == 0;
}

bool writeBytes(const std::string& path, const tbtest::Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression, so the file is closed even after a short write, and
    // an error that shows up only when buffered bytes are flushed also counts as failure.
    return std::fclose(f) == 0 && ok;
}

// The engine started with "-e dir" in a working directory of its own, asked
// "isready"; the log is returned in log.
ProcessResult runWithTables(const std::string& dir, std::string* log)
{
    ProcessOptions options;
    options.arguments = {"-e", dir};
    options.input = "isready\nquit\n";
    // A directory made for this run keeps the log from mixing with that of another run.
    options.workingDirectory = makeTestDirectory();
    const ProcessResult run = runProcess(CORVINA_BINARY, options);
    *log = readTextFile(options.workingDirectory + "/corvina.log");
    // The log lies inside this directory, so it has to be read before the removal.
    removeTestDirectory(options.workingDirectory);
    return run;
}

// A skipped file leaves the protocol channel clean and, alone in its
// directory, leaves no tables.
void expectSkipped(const ProcessResult& run, const std::string& log, const std::string& dir, const std::string& message,
                   const char* what)
{
    EXPECT_EQ(run.exitCode, 0) << what;
    // The whole output is compared, not searched, so a registration message that strayed into the
    // protocol channel would fail here.
    EXPECT_EQ(run.out, "readyok\n") << what;
    EXPECT_NE(log.find(message), std::string::npos) << what << ": " << log;
    EXPECT_NE(log.find("### Error while looking for tablebases in " + dir + " ###\n"), std::string::npos)
        << what << ": " << log;
}

// Every entry of both sides of a table through the cache.
std::vector<int> allValues(int id)
{
    std::vector<int> values;
    const TablebaseDescriptor& table = tablebaseDescriptors[id];
    // The lock is held over the whole walk because readTableValue is called between lockTablebases
    // and unlockTablebases throughout these tests.
    lockTablebases();
    for (int side = 0; side < 2; ++side) {
        // Side 0 comes first, so entry i of side 1 lands at entryCount[0] + i. For krk, whose side
        // 0 has 27030 entries, values[27030] is the first entry of side 1.
        for (std::int64_t i = 0; i < table.entryCount[side]; ++i) values.push_back(readTableValue(id, side, UINT64(i)));
    }
    unlockTablebases();
    return values;
}

// The probe's answers for every placement of the kings and one piece, both
// sides to move (positions that FEN reading refuses are left out).
std::vector<int> krkProbes()
{
    std::vector<int> scores;
    for (int wk = 0; wk < 64; ++wk) {
        for (int rook = 0; rook < 64; ++rook) {
            // The black king takes every third square, 22 of the 64, which keeps the run short: 64
            // * 64 * 22 * 2 = 180224 combinations before clashes and refused positions drop out.
            for (int bk = 0; bk < 64; bk += 3) {
                if (wk == rook || wk == bk || rook == bk) continue;
                for (const char* stm : {"w", "b"}) {
                    char board[64];
                    // Each empty square is written as its own '1', so no runs need counting and
                    // each rank is exactly eight characters long.
                    for (char& c : board) c = '1';
                    board[wk] = 'K';
                    board[rook] = 'R';
                    board[bk] = 'k';
                    std::string fen;
                    // Square 0 is the first square of the lowest rank, while FEN starts with the
                    // highest, so the ranks are appended from 7 down to 0.
                    for (int rank = 7; rank >= 0; --rank) {
                        fen.append(board + rank * 8, 8);
                        if (rank > 0) fen += '/';
                    }
                    fen += std::string(" ") + stm + " - - 0 1";
                    Position pos;
                    // Whether a position is refused depends on the FEN alone, so two calls skip
                    // the same positions and their score vectors can be compared element by
                    // element.
                    if (parseFen(fen.c_str(), &pos) != 0) continue;
                    recalculatePosition(&pos);
                    scores.push_back(probeTablebase(&pos));
                }
            }
        }
    }
    return scores;
}

// Owns both directories and removes them on destruction. An empty path means there is nothing to
// remove, which is also how tests see that the making failed.
struct Tables {
    std::string plain;
    std::string compressed;
    ~Tables()
    {
        if (!plain.empty()) removeTestDirectory(plain);
        if (!compressed.empty()) removeTestDirectory(compressed);
    }
};

// Generated tables and their compressed files, once per test program: krk
// alone, or krk and kbnk.
const Tables& generated(bool withKbnk = false)
{
    // The first call decides which tables exist; withKbnk is ignored afterwards. A test that needs
    // kbnk therefore has to be the first in the program to call this function.
    static Tables t;
    static bool made = false;
    if (made) return t;
    // Set before the work starts, so a failure is not tried again and later callers get the empty
    // paths.
    made = true;
    t.plain = makeTestDirectory();
    t.compressed = makeTestDirectory();
    std::vector<std::string> signatures = {"krk"};
    if (withKbnk) signatures.push_back("kbnk");
    bool ok = tablebase_test::generateTables(t.plain, signatures).exitCode == 0;
    for (const std::string& signature : signatures) {
        for (const char* side : {".nbw", ".nbb"}) {
            const std::string name = signature + side;
            // Once a step has failed, the short circuit starts no further compression.
            ok = ok && compressFile(t.plain + "/" + name, t.compressed + "/" + name + ".emd");
        }
    }
    if (!ok) {
        removeTestDirectory(t.plain);
        removeTestDirectory(t.compressed);
        // Clearing the paths stops the destructor from removing the directories a second time and
        // makes the callers' checks for empty paths fail.
        t.plain.clear();
        t.compressed.clear();
    }
    return t;
}

// The mate distances that the "info depth" lines of a search claim (0 for a
// score in centipawns), from the engine started with "-e dir".
std::vector<int> claimedMates(const std::string& dir, const std::string& fen, int depth)
{
    std::vector<int> mates;
    EnginePipe engine;
    EXPECT_TRUE(startEngine(engine, CORVINA_BINARY, {"-e", dir}));
    sendLine(engine, "uci");
    sendLine(engine, "position fen " + fen);
    sendLine(engine, "go depth " + std::to_string(depth));
    std::vector<std::string> seen;
    EXPECT_TRUE(waitForPrefix(engine, "bestmove", 120000, nullptr, &seen)) << fen;
    for (const std::string& line : seen) {
        if (line.rfind("info depth ", 0) != 0) continue;
        const std::size_t mate = line.find(" score mate ");
        mates.push_back(mate == std::string::npos ? 0 : std::atoi(line.c_str() + mate + 12));
    }
    sendLine(engine, "quit");
    stopEngine(engine);
    return mates;
}

}  // namespace

TEST(TablebaseCompressedProbe, EveryEntryReadsAsInTheUncompressedFiles)
{
    initializeProgramForTests();
    const Tables& t = generated(true);
    ASSERT_FALSE(t.plain.empty());
    ASSERT_FALSE(t.compressed.empty());

    ASSERT_EQ(loadTablebases(t.plain.c_str()), 0);
    EXPECT_EQ(sharedDecodeState, nullptr);
    const std::vector<int> krk = allValues(findTablebaseId("krk"));
    const std::vector<int> kbnk = allValues(findTablebaseId("kbnk"));
    const std::vector<int> probes = krkProbes();
    // The files answer: every position of the generator's count has a value.
    const auto known = [](const std::vector<int>& v) {
        return std::count_if(v.begin(), v.end(), [](int x) { return x != TB_VALUE_UNKNOWN; });
    };
    EXPECT_EQ(known(krk), 22400 + 28644);
    EXPECT_EQ(known(kbnk), 1391681 + 1747284);
    EXPECT_GT(std::count_if(probes.begin(), probes.end(), [](int x) { return x != TB_NO_SCORE && x != 0; }), 10000);

    ASSERT_EQ(loadTablebases(t.compressed.c_str()), 0);
    EXPECT_NE(sharedDecodeState, nullptr);
    EXPECT_EQ(allValues(findTablebaseId("krk")), krk);
    EXPECT_EQ(allValues(findTablebaseId("kbnk")), kbnk);
    EXPECT_EQ(krkProbes(), probes);
    // A later registration without compressed files drops the decode state.
    ASSERT_EQ(loadTablebases(t.plain.c_str()), 0);
    EXPECT_EQ(sharedDecodeState, nullptr);
    EXPECT_EQ(allValues(findTablebaseId("krk")), krk);
}

TEST(TablebaseCompressedProbe, EachCompressedNameFormIsFound)
{
    initializeProgramForTests();
    const Tables& t = generated();
    ASSERT_FALSE(t.compressed.empty());
    ASSERT_EQ(loadTablebases(t.plain.c_str()), 0);
    const std::vector<int> krk = allValues(findTablebaseId("krk"));
    for (const char* form : {"%s.%s.emd", "%s_%s.emd", "%s_%s_emd", "%s%s.emd"}) {
        const std::string dir = makeTestDirectory();
        for (const char* side : {"nbw", "nbb"}) {
            char name[64];
            std::snprintf(name, sizeof name, form, "krk", side);
            ASSERT_TRUE(copyFile(t.compressed + "/krk." + side + ".emd", dir + "/" + name)) << name;
        }
        ASSERT_EQ(loadTablebases(dir.c_str()), 0) << form;
        EXPECT_EQ(allValues(findTablebaseId("krk")), krk) << form;
        removeTestDirectory(dir);
    }
}

TEST(TablebaseCompressedProbe, ADamagedBlockFailsOnlyItsReads)
{
    initializeProgramForTests();
    const Tables& t = generated();
    ASSERT_FALSE(t.compressed.empty());
    const std::string dir = makeTestDirectory();
    // The header is intact, the last block's bytes are cut off.
    std::string bytes = readTextFile(t.compressed + "/krk.nbw.emd");
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(writeBytes(dir + "/krk.nbw.emd", tbtest::Bytes(bytes.begin(), bytes.end())));
    ASSERT_TRUE(copyFile(t.compressed + "/krk.nbb.emd", dir + "/krk.nbb.emd"));
    const int id = findTablebaseId("krk");
    ASSERT_EQ(loadTablebases(t.plain.c_str()), 0);
    const std::vector<int> values = allValues(id);
    // A known entry of the first block and one of the last (block 3).
    std::size_t first = 0, last = 3 * 8192;
    while (values[first] == TB_VALUE_UNKNOWN) ++first;
    while (values[last] == TB_VALUE_UNKNOWN) ++last;
    ASSERT_LT(last, std::size_t(27030));

    ASSERT_EQ(loadTablebases(dir.c_str()), 0);
    lockTablebases();
    EXPECT_EQ(readTableValue(id, 0, first), values[first]);
    EXPECT_EQ(readTableValue(id, 0, last), TB_VALUE_UNKNOWN);
    EXPECT_EQ(readTableValue(id, 1, 0), values[27030]);
    unlockTablebases();
    // The failed read unregistered the side; the other side is still there.
    EXPECT_FALSE(hasTableSide(id, 0));
    EXPECT_TRUE(hasTableSide(id, 1));
    removeTestDirectory(dir);
}

TEST(TablebaseCompressedProbe, DamagedHeadersAreSkippedWithTheirMessage)
{
    const Tables& t = generated();
    ASSERT_FALSE(t.compressed.empty());
    std::string good = readTextFile(t.compressed + "/krk.nbw.emd");
    const tbtest::Bytes original(good.begin(), good.end());
    struct Case {
        const char* what;
        // Each maker works on a copy, so every case starts from the same intact bytes and carries
        // one kind of damage.
        tbtest::Bytes (*make)(const tbtest::Bytes&);
        const char* message;  // after the directory
    };
    const Case cases[] = {
        {"banner",
         [](const tbtest::Bytes& b) {
             tbtest::Bytes c = b;
             c[0] = 'X';
             return c;
         },
         "/krk.nbw.emd - read error\n"},
        {"short", [](const tbtest::Bytes& b) { return tbtest::Bytes(b.begin(), b.begin() + 40); },
         "/krk.nbw.emd - read error\n"},
        {"checksum",
         [](const tbtest::Bytes& b) {
             tbtest::Bytes c = b;
             // Flipping a bit is certain to change the byte, whatever it held. The first byte
             // after the fixed header is altered and the stored checksum left alone, so the two no
             // longer agree.
             c[COMPRESSED_FIXED_HEADER] ^= 1;
             return c;
         },
         "/krk.nbw.emd - file broken\n"},
        {"distances",
         [](const tbtest::Bytes& b) {
             tbtest::Bytes c = b;
             c[DISTANCE_COUNT_FIELD] = 25;
             // The checksum is made to match again so that the distance count itself has to be
             // rejected. A stale checksum gives the same "file broken" message and would hide a
             // missing check of the count.
             tbtest::fixChecksum(c);
             return c;
         },
         "/krk.nbw.emd - file broken\n"},
    };
    for (const Case& c : cases) {
        // The damaged file must be alone in its directory, since expectSkipped also looks for the
        // message that no tablebases were found there.
        const std::string dir = makeTestDirectory();
        ASSERT_TRUE(writeBytes(dir + "/krk.nbw.emd", c.make(original)));
        std::string log;
        const ProcessResult run = runWithTables(dir, &log);
        expectSkipped(run, log, dir, "*** Unable to read " + dir + c.message, c.what);
        removeTestDirectory(dir);
    }
}

TEST(TablebaseCompressedProbe, BlockSizeAndEntryCountAreChecked)
{
    const Tables& t = generated();
    ASSERT_FALSE(t.plain.empty());
    // A well-formed file of 4 KB blocks, and one of 6 entries too few.
    std::string plain = readTextFile(t.plain + "/krk.nbw");
    tbtest::ImageLayout layout;
    // The block size is stored as a power of two: 1 << 12 = 4096, the number the message has to
    // show. The rest of the layout is a single one-byte block, just enough to build an image.
    layout.log2BlockSize = 12;
    std::uint8_t lengths[BLOCK_SYMBOLS] = {};
    layout.codeLengths = tbtest::codeLengthStream(lengths);
    layout.compressedLengths = {1};
    layout.blocks = {tbtest::Bytes{0}};
    layout.lastBlockSize = 100;
    const std::string dir = makeTestDirectory();
    ASSERT_TRUE(writeBytes(dir + "/krk.nbw.emd", tbtest::buildImage(layout)));
    std::string log;
    ProcessResult run = runWithTables(dir, &log);
    expectSkipped(run, log, dir, "*** " + dir + "/krk.nbw.emd: Unsupported block size 4096\n", "block size");

    // 27030 - 6 = 27024, the last number of the expected message. At 8192 bytes a block both sizes
    // need four blocks, so a count of blocks alone would not reveal the difference.
    plain.resize(plain.size() - 6);
    ASSERT_TRUE(writeBytes(dir + "/short.nbw", tbtest::Bytes(plain.begin(), plain.end())));
    // This overwrites the 4 KB image from the first half, so the directory again holds one
    // candidate file.
    ASSERT_TRUE(compressFile(dir + "/short.nbw", dir + "/krk.nbw.emd"));
    // The uncompressed input has to go before the engine starts, leaving only the compressed file
    // to be found.
    std::remove((dir + "/short.nbw").c_str());
    run = runWithTables(dir, &log);
    expectSkipped(run, log, dir, "*** " + dir + "/krk.nbw.emd corrupted 27030 27030 27024\n", "entry count");
    removeTestDirectory(dir);
}

// A bit flipped inside a block, or two blocks in each other's place, still
// decodes; the search must not take a mate from it that the table does not
// hold. The roots have White to move, so that the damaged White-to-move
// side is probed two plies down.
TEST(TablebaseCompressedProbe, BlocksThatStillDecodeWrongClaimNoMate)
{
    initializeProgramForTests();
    buildIndexTables();
    tablebase_test::TableSet tables;
    tables.directory = makeTestDirectory();
    ASSERT_EQ(tablebase_test::generateTables(tables.directory, {"kpk", "krk"}).exitCode, 0);
    ASSERT_TRUE(tables.load("kpk") && tables.load("krk"));
    struct Case {
        const char* what;
        const char* fen;
        const char* signature;
    } cases[] = {
        {"a flipped bit", "k7/8/8/8/K7/8/P7/8 w - - 0 1", "kpk"},  // a draw, which the damage makes a win
        {"swapped blocks", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "krk"},
    };
    for (const Case& c : cases) {
        const Position pos = tablebase_test::fromFen(c.fen);
        const int score = tables.score(pos);
        const int mateIn = score > 0 ? (MATE_SCORE + 1 - score) / 2 : 0;
        ASSERT_GE(score, 0) << c.what;
        const std::string side = tables.directory + "/" + c.signature;
        const std::string white = readTextFile(side + ".nbw");
        const std::string black = readTextFile(side + ".nbb");
        const tbtest::Bytes image = tbtest::compress(tbtest::Bytes(white.begin(), white.end()));
        tbtest::Bytes damaged;
        if (std::string(c.signature) == "kpk") {
            // Flipped where the root's own entry turns into a win.
            const std::size_t entry = std::size_t(tablebase_test::entryOf(pos, findTablebaseId(c.signature)));
            damaged = tbtest::flipBitThatStillDecodes(image, int(entry / 8192), [entry](auto&, auto& after) {
                return std::int8_t(after[entry]) > 0 && std::int8_t(after[entry]) != 127;
            });
        } else {
            damaged = tbtest::swapBlocks(image, 0, 1);
        }
        ASSERT_FALSE(damaged.empty()) << c.what;
        ASSERT_EQ(tbtest::readImage(damaged).code, 0) << c.what;

        const std::string dir = makeTestDirectory();
        ASSERT_TRUE(writeBytes(dir + "/" + c.signature + ".nbw.emd", damaged));
        ASSERT_TRUE(writeBytes(dir + "/" + c.signature + ".nbb.emd",
                               tbtest::compress(tbtest::Bytes(black.begin(), black.end()))));
        const std::vector<int> mates = claimedMates(dir, c.fen, 10);
        EXPECT_FALSE(mates.empty()) << c.what;
        // A mate, if any, no shorter than the table's, and none in a draw.
        const auto wrong = std::find_if(mates.begin(), mates.end(),
                                        [&](int m) { return m != 0 && (mateIn == 0 || m < mateIn); });
        EXPECT_TRUE(wrong == mates.end()) << c.what << ": mate " << *wrong << ", the table's " << mateIn;
        removeTestDirectory(dir);
    }
    removeTestDirectory(tables.directory);
}
