// The tablebase reader on generated tables: probes against the files in
// both colour orientations, the size check of the real binary (a bad file
// is skipped), and the search with tables given by "-e" and by
// "setoption name NalimovPath".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/position.h"
#include "tablebase/descriptor.h"
#include "tablebase/file_discovery.h"
#include "tablebase/index_tables.h"
#include "tablebase/probe.h"
#include "tests/process_runner.h"
#include "tests/process_uci_support.h"
#include "tests/tablebase_test_support.h"

namespace {

using tablebase_test::entryOf;
using tablebase_test::scoreOfByte;

// The rook ending that the search tests share. Only the krk files can score it with the rook on
// the board, so its tbhits show whether those files are in use.
constexpr const char* KRK_SEARCHED = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";

// The three tables are generated once and shared by the tests, which only read them; a test that
// needs a bad file makes its own directory. Tests that probe in this process call loadTablebases
// themselves, so they do not depend on what an earlier test registered.
class TablebaseReaderProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        commandLineOptions.uciMode = 0;  // messages on standard output
        initializeProgramForTests();
        buildIndexTables();  // the tests number positions before any registration
        directory = new std::string(makeTestDirectory());
        const ProcessResult r = tablebase_test::generateTables(*directory, {"krk", "kqk", "kpk"});
        // Kept as a flag so that SetUp can fail each test separately when there are no tables to
        // read.
        generated = r.exitCode == 0;
        if (!generated) std::printf("generator failed: %s\n", r.err.c_str());
    }
    static void TearDownTestSuite()
    {
        removeTestDirectory(*directory);
        delete directory;
    }
    void SetUp() override { ASSERT_TRUE(generated); }

    static std::vector<std::int8_t> side(const std::string& signature, int s)
    {
        return tablebase_test::readTableFile(*directory + "/" + signature + (s == 0 ? ".nbw" : ".nbb"));
    }
    // The score the file gives a position of the table's own colours.
    static int fileScore(const Position& pos, const std::string& signature)
    {
        // The side to move picks the file: 0 for White reads .nbw, 1 for Black reads .nbb. Reading
        // the byte straight from the file gives an expected score that does not pass through
        // probeTablebase. The stronger side must be White here; a swapped position would be
        // numbered wrongly.
        const std::vector<std::int8_t> bytes = side(signature, pos.activeColor);
        const UINT64 entry = entryOf(pos, findTablebaseId(signature.c_str()));
        return entry < bytes.size() ? scoreOfByte(bytes[entry]) : TB_NO_SCORE;
    }
    // Ranks mirrored and colours exchanged, the other side to move.
    static Position colourMirror(const Position& pos)
    {
        Position mirrored{};
        for (Square s = 0; s < 64; ++s) {
            const Piece p = pos.board[s];
            // s ^ 56 flips the rank and keeps the file, so square 12 becomes 52. The lowest bit of
            // a piece code is its colour; an empty square is handled apart because flipping that
            // bit would make it something else.
            mirrored.board[s ^ 56] = p == NO_PIECE ? NO_PIECE : p ^ 1;
        }
        // Swapping the side to move along with the colours leaves the mover's prospects as they
        // were, which is why the tests expect the same score and not its negative.
        mirrored.activeColor = getOpponent(pos.activeColor);
        mirrored.enPassantSquare = NO_SQUARE;
        mirrored.moveNumber = 1;
        recalculatePosition(&mirrored);
        return mirrored;
    }

    // A pointer, so the string is made and freed in suite set-up and tear-down.
    static std::string* directory;
    static bool generated;
};

std::string* TablebaseReaderProcess::directory = nullptr;
bool TablebaseReaderProcess::generated = false;

// The last "info depth" line before bestmove, and whether bestmove came.
bool searchLines(EnginePipe& engine, const std::string& go, std::string* lastInfo)
{
    sendLine(engine, go);
    std::vector<std::string> seen;
    std::string best;
    if (!waitForPrefix(engine, "bestmove", 60000 * TIME_SCALE, &best, &seen)) return false;
    // Each match overwrites the one before, which leaves the deepest finished report. If the
    // search prints none, lastInfo keeps its former text.
    for (const std::string& line : seen)
        if (line.rfind("info depth", 0) == 0) *lastInfo = line;
    return true;
}

long long tbhitsOf(const std::string& info)
{
    const std::size_t at = info.find(" tbhits ");
    // -1 for a missing field fails both kinds of check, equal to 0 and greater than 0. The 8 is
    // the length of " tbhits " with its spaces.
    return at == std::string::npos ? -1 : std::stoll(info.substr(at + 8));
}

TEST_F(TablebaseReaderProcess, ProbesReadTheFilesInBothColourOrientations)
{
    ASSERT_EQ(loadTablebases(directory->c_str()), 0);
    const Position example = [] {
        Position pos{};
        parseFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1", &pos);
        recalculatePosition(&pos);
        return pos;
    }();
    EXPECT_EQ(probeTablebase(&example), 29999);  // Ra8 mates

    std::mt19937 random(20261226);
    struct Table {
        const char* signature;
        Piece man;
    } tables[] = {{"krk", WHITE_ROOK}, {"kqk", WHITE_QUEEN}, {"kpk", WHITE_PAWN}};
    for (const Table& table : tables) {
        int checked = 0, decided = 0;
        // Only legal positions count, so each table gets 3000 real comparisons however many draws
        // are rejected.
        while (checked < 3000) {
            Position pos{};
            const Square wk = Square(random() % 64), bk = Square(random() % 64), man = Square(random() % 64);
            if (squareDistance[wk][bk] <= 1 || man == wk || man == bk) continue;
            if (table.man == WHITE_PAWN && (man < 8 || man >= 56)) continue;
            for (Square& s : pos.board) s = NO_PIECE;
            pos.board[wk] = WHITE_KING;
            pos.board[bk] = BLACK_KING;
            pos.board[man] = table.man;
            pos.activeColor = Color(random() % 2);
            pos.enPassantSquare = NO_SQUARE;
            pos.moveNumber = 1;
            recalculatePosition(&pos);
            if (!isLegalPosition(pos)) continue;
            ++checked;
            const int expected = fileScore(pos, table.signature);
            ASSERT_NE(expected, TB_NO_SCORE) << table.signature << " " << wk << " " << bk << " " << man;
            // Counts wins and losses. The minimum of 1000 keeps the test from passing on drawn
            // positions alone.
            decided += expected != 0;
            EXPECT_EQ(probeTablebase(&pos), expected) << table.signature;
            const Position mirrored = colourMirror(pos);
            EXPECT_EQ(probeTablebase(&mirrored), expected) << table.signature << " with the colours swapped";
        }
        EXPECT_GT(decided, 1000) << table.signature;
    }
}

// Writes length zero bytes as dir/name.
void writeZeros(const std::string& dir, const char* name, std::size_t length)
{
    std::FILE* out = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::vector<char> bytes(length, 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, length, out), length);
    // Closing flushes the buffer, so a failed write may show only here.
    ASSERT_EQ(std::fclose(out), 0);
}

TEST_F(TablebaseReaderProcess, AFileOfTheWrongSizeIsSkippedAndNamedInTheLog)
{
    const std::string bad = makeTestDirectory();
    const std::size_t krk = side("krk", 0).size();
    // The last number is the length found on disk, here 27030 + 6.
    const std::string corrupted = "*** " + bad + "/krk.nbw corrupted 27030 27030 27036\n";
    // First six bytes too long, then the exact length. The second file is still all zeros, which
    // shows that the size alone decides whether it is accepted.
    for (std::size_t length : {krk + 6, krk}) {
        writeZeros(bad, "krk.nbw", length);
        ProcessOptions options;
        options.arguments = {"-e", bad};
        options.input = "isready\nquit\n";
        // A new working directory for each run, so corvina.log holds the messages of that run
        // only.
        options.workingDirectory = makeTestDirectory();
        const ProcessResult r = runProcess(CORVINA_BINARY, options);
        const std::string log = readTextFile(options.workingDirectory + "/corvina.log");
        EXPECT_EQ(r.exitCode, 0) << length;
        // The complaint belongs in the log; the protocol output must stay exactly as it would be
        // without it.
        EXPECT_EQ(r.out, "readyok\n") << length;
        if (length != krk) {
            // Nothing else was there, so the directory gave no tables.
            EXPECT_NE(log.find(corrupted + "### Error while looking for tablebases in " + bad + " ###\n"),
                      std::string::npos)
                << log;
        } else {
            // One file of the right size is enough for the directory to count as having tables.
            EXPECT_EQ(log.find("***"), std::string::npos) << log;
            EXPECT_EQ(log.find("###"), std::string::npos) << log;
        }
        removeTestDirectory(options.workingDirectory);
    }

    // Beside sound tables the bad file is left out and the others are used.
    writeZeros(bad, "krk.nbw", krk + 6);
    for (const char* name : {"kqk.nbw", "kqk.nbb"}) ASSERT_TRUE(copyFile(*directory + "/" + name, bad + "/" + name));
    ScopedEngine engine;
    ASSERT_TRUE(startEngine(engine.pipe, CORVINA_BINARY, {"-e", bad}));
    std::string info;
    EXPECT_TRUE(exchange(engine.pipe, {"position fen " + std::string(KRK_SEARCHED)}).empty());
    ASSERT_TRUE(searchLines(engine.pipe, "go depth 8", &info));
    EXPECT_EQ(tbhitsOf(info), 0) << info;
    // The same engine, now in the queen ending: hits here show that the rejected krk file did not
    // stop kqk from being registered.
    EXPECT_TRUE(exchange(engine.pipe, {"position fen 8/8/8/4k3/8/8/8/3QK3 w - - 0 1"}).empty());
    ASSERT_TRUE(searchLines(engine.pipe, "go depth 8", &info));
    EXPECT_GT(tbhitsOf(info), 0) << info;
    const std::string log = readTextFile(engine.pipe.directory + "/corvina.log");
    EXPECT_NE(log.find(corrupted), std::string::npos) << log;
    // The directory did yield tables this time, so only the line about the single file may appear.
    EXPECT_EQ(log.find("###"), std::string::npos) << log;
    removeTestDirectory(bad);
}

TEST_F(TablebaseReaderProcess, ALaterDirectoryStandsInForABadFile)
{
    const std::string bad = makeTestDirectory();
    // One byte short this time, where the test above has a file that is too long; the log line
    // below ends in 27029.
    writeZeros(bad, "krk.nbw", side("krk", 0).size() - 1);
    // Directories are separated by a colon and the bad one comes first, so the sound file is
    // reached only if the search goes on after a rejection.
    const std::string list = bad + ":" + *directory;

    // In this process: the white side comes from the second directory.
    ASSERT_EQ(loadTablebases(list.c_str()), 0);
    Position example{};
    ASSERT_EQ(parseFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1", &example), 0);
    recalculatePosition(&example);
    EXPECT_EQ(probeTablebase(&example), 29999);
    // The registered path proves which directory the white side came from.
    const char* path = tablebaseDescriptors[findTablebaseId("krk")].path[0][0];
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), *directory + "/krk.nbw");

    // The engine's search scores with it.
    Position root{};
    ASSERT_EQ(parseFen(KRK_SEARCHED, &root), 0);
    recalculatePosition(&root);
    // The engine reports moves, the file plies: a score of 29979 would become (30001 - 29979) / 2
    // = 11. The trailing space keeps "mate 1" from matching "mate 11".
    const std::string mate = "score mate " + std::to_string((MATE_SCORE + 1 - fileScore(root, "krk")) / 2) + " ";
    ScopedEngine engine;
    ASSERT_TRUE(startEngine(engine.pipe, CORVINA_BINARY, {"-e", list}));
    exchange(engine.pipe, {"position fen " + std::string(KRK_SEARCHED)});
    std::string info;
    ASSERT_TRUE(searchLines(engine.pipe, "go depth 12", &info));
    EXPECT_GT(tbhitsOf(info), 0) << info;
    EXPECT_NE(info.find(mate), std::string::npos) << info << " wanted " << mate;
    const std::string log = readTextFile(engine.pipe.directory + "/corvina.log");
    EXPECT_NE(log.find("*** " + bad + "/krk.nbw corrupted 27030 27030 27029\n"), std::string::npos) << log;
    removeTestDirectory(bad);
}

TEST_F(TablebaseReaderProcess, SearchReadsTablesGivenAtStartUp)
{
    Position root{};
    ASSERT_EQ(parseFen(KRK_SEARCHED, &root), 0);
    recalculatePosition(&root);
    const int score = fileScore(root, "krk");
    // Makes sure the root is a win for White, as the conversion below holds only for positive
    // scores.
    ASSERT_GT(score, 29000);
    const std::string mate = "score mate " + std::to_string((MATE_SCORE + 1 - score) / 2) + " ";

    ScopedEngine engine;
    ASSERT_TRUE(startEngine(engine.pipe, CORVINA_BINARY, {"-e", *directory}));
    exchange(engine.pipe, {"position fen " + std::string(KRK_SEARCHED)});
    std::string info;
    ASSERT_TRUE(searchLines(engine.pipe, "go depth 12", &info));
    EXPECT_GT(tbhitsOf(info), 0) << info;
    EXPECT_NE(info.find(mate), std::string::npos) << info << " wanted " << mate;
}

TEST_F(TablebaseReaderProcess, SearchReadsTablesGivenByNalimovPath)
{
    Position root{};
    ASSERT_EQ(parseFen(KRK_SEARCHED, &root), 0);
    recalculatePosition(&root);
    const std::string mate = "score mate " + std::to_string((MATE_SCORE + 1 - fileScore(root, "krk")) / 2) + " ";

    ScopedEngine engine;
    // Started without "-e", so the first search gives the baseline of no hits. The position is
    // sent once and stays set for the later searches.
    ASSERT_TRUE(startEngine(engine.pipe, CORVINA_BINARY));
    exchange(engine.pipe, {"position fen " + std::string(KRK_SEARCHED)});
    std::string info;
    ASSERT_TRUE(searchLines(engine.pipe, "go depth 8", &info));
    EXPECT_EQ(tbhitsOf(info), 0) << info;

    // Given during a search, the path is taken once the search has ended.
    sendLine(engine.pipe, "go infinite");
    exchange(engine.pipe, {"setoption name NalimovPath value " + *directory, "setoption name NalimovCache value 2"});
    sendLine(engine.pipe, "stop");
    // This bestmove belongs to the infinite search. Left unread, it would be taken by searchLines
    // as the end of the next one.
    ASSERT_TRUE(waitForPrefix(engine.pipe, "bestmove", 10000 * TIME_SCALE));
    ASSERT_TRUE(searchLines(engine.pipe, "go depth 12", &info));
    EXPECT_GT(tbhitsOf(info), 0) << info;
    EXPECT_NE(info.find(mate), std::string::npos) << info << " wanted " << mate;

    // A path without tables leaves the search without them.
    exchange(engine.pipe, {"setoption name NalimovPath value " + *directory + "/none"});
    ASSERT_TRUE(searchLines(engine.pipe, "go depth 8", &info));
    EXPECT_EQ(tbhitsOf(info), 0) << info;
}

}  // namespace
