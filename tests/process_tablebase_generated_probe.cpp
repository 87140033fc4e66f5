// The probe against files from the tablebase generator: registered from a
// temporary directory, its scores are the generator's distances to mate for
// either side to move and with the colours swapped, and the mate search
// finds the mates it gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tablebase/file_discovery.h"
#include "tablebase/probe.h"
#include "tests/process_runner.h"
#include "tests/tablebase_test_support.h"
#include "tools/support/engine_pipe.h"
#include "tools/support/perft.h"

namespace {

using tablebase_test::randomPosition;
using tablebase_test::TableSet;

struct Ending {
    const char* signature;
    std::vector<Piece> men;
};

const std::vector<Ending>& endings()
{
    static const std::vector<Ending> all = [] {
        std::vector<Ending> e = {{"kqk", {WHITE_QUEEN}}, {"krk", {WHITE_ROOK}}, {"kpk", {WHITE_PAWN}}};
        if (perft::fastBuild) e.push_back({"kbnk", {WHITE_BISHOP, WHITE_KNIGHT}});
        return e;
    }();
    return all;
}

class GeneratedTablesProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initializeProgramForTests();
        tables.directory = makeTestDirectory();
        std::vector<std::string> signatures;
        for (const Ending& e : endings()) signatures.push_back(e.signature);
        const ProcessResult r = tablebase_test::generateTables(tables.directory, signatures);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const std::string& signature : signatures) ASSERT_TRUE(tables.load(signature)) << signature;
        ASSERT_EQ(loadTablebases(tables.directory.c_str()), 0);
        ASSERT_TRUE(tablebasesAvailable);
    }

    static void TearDownTestSuite() { removeTestDirectory(tables.directory); }

    static TableSet tables;
};

TableSet GeneratedTablesProbe::tables;

TEST_F(GeneratedTablesProbe, TheRookMateInOne)
{
    const Position pos = tablebase_test::fromFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1");
    EXPECT_EQ(probeTablebase(&pos), 29999);
    // the same with the colours swapped: a black rook, Black to move
    const Position swapped = perft::mirrorPosition(pos);
    EXPECT_EQ(probeTablebase(&swapped), 29999);
    // Black to move in the rook ending: the king is not mated yet
    const Position black = tablebase_test::fromFen("7k/8/6K1/8/8/8/8/R7 b - - 0 1");
    EXPECT_EQ(probeTablebase(&black), tables.score(black));
}

TEST_F(GeneratedTablesProbe, ScoresAreTheGeneratedDistancesForBothSidesAndColours)
{
    std::mt19937 random(9);
    int mates = 0, losses = 0, draws = 0;
    for (const Ending& e : endings())
        for (int n = 0; n < 4000; ++n) {
            const Position pos = randomPosition(random, e.men, Color(n % 2));
            const int expected = tables.score(pos);
            ASSERT_NE(expected, TB_NO_SCORE) << e.signature;
            ASSERT_EQ(probeTablebase(&pos), expected) << e.signature << " side " << n % 2;
            const Position swapped = perft::mirrorPosition(pos);
            ASSERT_EQ(probeTablebase(&swapped), expected) << e.signature << " swapped, side " << n % 2;
            mates += expected > 0;
            losses += expected < 0;
            draws += expected == 0;
        }
    EXPECT_GT(mates, 1000);
    EXPECT_GT(losses, 1000);
    EXPECT_GT(draws, 100);
}

TEST_F(GeneratedTablesProbe, MatesAgreeWithTheMateSearch)
{
    std::mt19937 random(31);
    const int longest = perft::fastBuild ? 8 : 2;
    int compared = 0;
    for (int tries = 0; tries < 100000 && compared < 16; ++tries) {
        const Ending& e = endings()[std::size_t(tries) % endings().size()];
        // the stronger side to move, White or (colours swapped) Black
        Position pos = randomPosition(random, e.men, WHITE);
        if (tries % 3 == 0) pos = perft::mirrorPosition(pos);
        const int score = probeTablebase(&pos);
        ASSERT_NE(score, TB_NO_SCORE);
        compared += tablebase_test::compareWithMateSearch(pos, score, longest);
    }
    EXPECT_EQ(compared, 16);
}

// The last search report of "go depth" on the position in an engine
// started with the arguments: its mate distance (0 without a mate score)
// and its tbhits.
struct SearchReport {
    bool finished = false;
    int mate = 0;
    long tbhits = -1;
};

SearchReport searchReport(const std::vector<std::string>& arguments, const std::string& fen, int depth)
{
    SearchReport report;
    EnginePipe engine;
    if (!startEngine(engine, CORVINA_BINARY, arguments)) return report;
    sendLine(engine, "uci");
    sendLine(engine, "position fen " + fen);
    sendLine(engine, "go depth " + std::to_string(depth));
    std::vector<std::string> seen;
    report.finished = waitForPrefix(engine, "bestmove", 60000, nullptr, &seen);
    for (const std::string& line : seen) {
        if (line.rfind("info depth ", 0) != 0) continue;
        const std::size_t mate = line.find(" score mate ");
        report.mate = mate == std::string::npos ? 0 : std::atoi(line.c_str() + mate + 12);
        const std::size_t hits = line.find(" tbhits ");
        if (hits != std::string::npos) report.tbhits = std::atol(line.c_str() + hits + 8);
    }
    sendLine(engine, "quit");
    stopEngine(engine);
    return report;
}

TEST_F(GeneratedTablesProbe, EngineStartedWithTheDirectorySearchesWithThem)
{
    const struct {
        const char* fen;
        int depth;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/K6R w - - 0 1", 6},  // a mate far beyond the depth
        {"k6r/8/8/8/4K3/8/8/8 b - - 0 1", 6},  // the same, colours swapped
        {"8/8/8/4k3/8/8/8/K6R b - - 0 1", 6},  // the lone king to move
        {"8/8/3k4/8/8/2K5/4P3/8 w - - 0 1", 8},
    };
    for (const auto& c : cases) {
        const Position pos = tablebase_test::fromFen(c.fen);
        const int score = tables.score(pos);
        const int expected = score > 0 ? (MATE_SCORE + 1 - score) / 2 : score < 0 ? -(score + MATE_SCORE) / 2 : 0;
        const SearchReport with = searchReport({"-e", tables.directory}, c.fen, c.depth);
        ASSERT_TRUE(with.finished) << c.fen;
        EXPECT_GT(with.tbhits, 0) << c.fen;
        EXPECT_EQ(with.mate, expected) << c.fen;
    }
    const SearchReport without = searchReport({}, cases[0].fen, cases[0].depth);
    ASSERT_TRUE(without.finished);
    EXPECT_EQ(without.tbhits, 0);
    EXPECT_EQ(without.mate, 0);
}

// A table whose one file serves both sides: Black to move is read through
// the other index function from the same file.
TEST(GeneratedSymmetricTable, BlackToMoveReadsTheWhiteFile)
{
    if (!perft::fastBuild) GTEST_SKIP() << "the four-man table is made in optimised builds only";
    initializeProgramForTests();
    TableSet rooks;
    rooks.directory = makeTestDirectory();
    const ProcessResult r = tablebase_test::generateTables(rooks.directory, {"krkr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::int8_t> white = tablebase_test::readTableFile(rooks.directory + "/krkr.nbw");
    EXPECT_EQ(std::int64_t(white.size()), tablebaseDescriptors[findTablebaseId("krkr")].entryCount[0]);
    EXPECT_TRUE(tablebase_test::readTableFile(rooks.directory + "/krkr.nbb").empty());
    rooks.sides[0]["krkr"] = white;
    ASSERT_EQ(loadTablebases(rooks.directory.c_str()), 0);
    std::mt19937 random(5);
    int wins = 0, losses = 0;
    for (int n = 0; n < 20000; ++n) {
        const Position pos = randomPosition(random, {WHITE_ROOK, BLACK_ROOK}, BLACK);
        const int expected = rooks.score(perft::mirrorPosition(pos));
        ASSERT_NE(expected, TB_NO_SCORE);
        ASSERT_EQ(probeTablebase(&pos), expected) << n;
        wins += expected > 0;
        losses += expected < 0;
    }
    EXPECT_GT(wins, 100);
    EXPECT_GT(losses, 100);
    removeTestDirectory(rooks.directory);
}

}  // namespace
