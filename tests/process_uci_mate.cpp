// "go mate N" through the real binary: mates of 1 to 5 moves found with a
// right first move and reported as "score mate K", too short a request
// answered with "bestmove 0000", no mate reported where there is none, the
// clock ending a mate search, and "stop" and "quit" ending a hopeless mate
// search at once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/process_uci_support.h"

namespace {

struct UciMate : ::testing::Test {
    // The referee uses the engine's own board code, set up as the program does.
    static void SetUpTestSuite()
    {
        commandLineOptions.uciMode = 0;  // messages on standard output
        initializeProgramForTests();
    }
    ScopedEngine engine;
    void SetUp() override { startCorvina(engine.pipe); }
};

// The number after "score mate" in an info line, 0 when there is none.
int reportedMate(const std::string& line)
{
    const std::size_t at = line.find(" score mate ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 12);
}

struct MateCase {
    const char* name;
    const char* fen;
    int shortest;
    std::set<std::string> solutions;
};

// Checked move by move against a brute-force solver in the unit tests.
const MateCase mateCases[] = {
    {"under-promotion", "8/6P1/5K1k/6pp/8/8/8/1B6 w - - 0 1", 1, {"g7g8n"}},
    {"castling", "8/8/8/B7/8/8/1pp1PP2/2k1K2R w K - 0 1", 1, {"e1g1"}},
    {"en passant", "3rkr2/3p4/8/4Pp2/8/1B6/8/4R1K1 w - f6 0 1", 1, {"e5f6"}},
    {"Black mates", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2", 1, {"d8h4"}},
    {"Legal's mate", "rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6", 2, {"c4f7"}},
    {"two bishops", "8/8/B7/6p1/1B6/3K4/k7/8 w - - 0 1", 3, {"d3c2"}},
    {"rook and knight", "1k1K4/1p6/3R4/8/8/8/4N3/8 w - - 0 1", 4, {"e2d4"}},
    {"queen", "8/6Q1/8/8/5K2/8/8/1k6 w - - 0 1", 5, {"g7g2"}},
};

TEST_F(UciMate, GoMateFindsTheMateAndNoShorterOne)
{
    for (const MateCase& c : mateCases) {
        exchange(engine.pipe, {std::string("position fen ") + c.fen});
        // Exactly as deep as needed, and deeper than needed.
        for (int asked : {c.shortest, c.shortest + 1}) {
            sendLine(engine.pipe, "go mate " + std::to_string(asked));
            std::vector<std::string> seen;
            std::string best;
            ASSERT_TRUE(waitForPrefix(engine.pipe, "bestmove", 20000 * TIME_SCALE, &best, &seen)) << c.name;
            const std::string move = bestMoveOf(best);
            ASSERT_TRUE(isLegalAnswer(best, c.fen, {})) << c.name << ": " << best;
            if (asked == c.shortest) {
                EXPECT_EQ(c.solutions.count(move), 1u) << c.name << ": " << best;
            }
            // The last info line reports the mate of the move played.
            ASSERT_GE(seen.size(), 2u) << c.name;
            const int k = reportedMate(seen[seen.size() - 2]);
            EXPECT_GE(k, c.shortest) << c.name << ": " << seen[seen.size() - 2];
            EXPECT_LE(k, asked) << c.name << ": " << seen[seen.size() - 2];
        }
        if (c.shortest > 1) {
            sendLine(engine.pipe, "go mate " + std::to_string(c.shortest - 1));
            std::string best;
            ASSERT_TRUE(waitForPrefix(engine.pipe, "bestmove", 20000 * TIME_SCALE, &best)) << c.name;
            EXPECT_EQ(best, "bestmove 0000") << c.name;
        }
    }
}

// A search that finds no mate reports none: on the attacker's last ply a side
// in check whose legal moves give no check is not mated. A side that is
// mated whatever it plays is still reported so.
TEST_F(UciMate, NoMateIsReportedWhereThereIsNone)
{
    const struct {
        const char* fen;
        int mateIn;
        int reported;  // the mate in the last info line, 0 for none
    } cases[] = {
        {"8/8/8/4Q3/8/6K1/3rk3/8 b - - 0 1", 1, 0},
        {"8/8/8/4Q3/8/6K1/3rk3/8 b - - 0 1", 2, 0},
        {"8/8/8/4Q3/8/6K1/3rk3/8 b - - 0 1", 3, 0},
        {"8/8/1R6/8/6k1/8/8/1K2q3 w - - 0 1", 1, 0},
        {"8/8/1R6/8/6k1/8/8/1K2q3 w - - 0 1", 2, 0},
        {"8/8/1R6/8/6k1/8/8/1K2q3 w - - 0 1", 3, 0},
        // Every White move allows Qxg2 mate.
        {"b3k3/1q6/8/8/8/8/6PP/7K w - - 0 1", 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ", go mate " + std::to_string(c.mateIn));
        exchange(engine.pipe, {std::string("position fen ") + c.fen});
        sendLine(engine.pipe, "go mate " + std::to_string(c.mateIn));
        std::vector<std::string> seen;
        std::string best;
        ASSERT_TRUE(waitForPrefix(engine.pipe, "bestmove", 20000 * TIME_SCALE, &best, &seen));
        EXPECT_EQ(best, "bestmove 0000");
        ASSERT_GE(seen.size(), 2u);
        for (std::size_t i = 0; i + 2 < seen.size(); ++i) EXPECT_EQ(reportedMate(seen[i]), 0) << seen[i];
        EXPECT_EQ(reportedMate(seen[seen.size() - 2]), c.reported) << seen[seen.size() - 2];
    }
}

// The opening position has no forced mate: "go mate 10" would run for ages,
// but "stop" ends it at once, and "quit" ends the program at once.
TEST_F(UciMate, StopAndQuitEndAHopelessMateSearch)
{
    exchange(engine.pipe, {"position startpos"});
    sendLine(engine.pipe, "go mate 10");
    std::vector<std::string> early;
    EXPECT_FALSE(waitForPrefix(engine.pipe, "bestmove", 300, nullptr, &early)) << "ended by itself";
    const long long stopped = enginePipeNow();
    sendLine(engine.pipe, "stop");
    std::string best;
    ASSERT_TRUE(waitForPrefix(engine.pipe, "bestmove", 2000 * TIME_SCALE, &best));
    EXPECT_LT(enginePipeNow() - stopped, 1000 * TIME_SCALE);
    EXPECT_EQ(best, "bestmove 0000");

    // A new "go" after a mate search is answered as usual.
    sendLine(engine.pipe, "go depth 3");
    ASSERT_TRUE(waitForPrefix(engine.pipe, "bestmove", 10000 * TIME_SCALE, &best));
    EXPECT_TRUE(isLegalAnswer(best, "", {})) << best;

    sendLine(engine.pipe, "go mate 10");
    EXPECT_FALSE(waitForPrefix(engine.pipe, "bestmove", 200, nullptr, nullptr));
    const long long quitting = enginePipeNow();
    sendLine(engine.pipe, "quit");
    EXPECT_EQ(waitForEngineExit(engine.pipe, 3000 * TIME_SCALE), 0);
    EXPECT_LT(enginePipeNow() - quitting, 2000 * TIME_SCALE);
}

// The number after "nodes" in an info line, 0 when there is none.
long long reportedNodes(const std::string& line)
{
    const std::size_t at = line.find(" nodes ");
    return at == std::string::npos ? 0 : std::atoll(line.c_str() + at + 7);
}

// A mate search given "movetime" or the clocks ends on the clock, in either
// word order, as a stopped one does: with no move when it found no mate, else
// with the shortest mate found. While it ponders the clock does not count.
TEST_F(UciMate, MateSearchWithAClockEndsOnTheClock)
{
    const char* const afterE4 = "position startpos moves e2e4";
    const struct {
        const char* position;
        const char* go;
        const char* best;
        int reported;  // the mate in the last info line
    } cases[] = {
        {afterE4, "go mate 20 movetime 200", "0000", 0},
        {afterE4, "go movetime 200 mate 20", "0000", 0},
        {afterE4, "go mate 20 wtime 1000 btime 1000", "0000", 0},
        {afterE4, "go wtime 1000 btime 1000 mate 20 ponder", "0000", 0},
        {"position fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "go mate 12 movetime 300",
         "h5f7", 1},
    };
    long long clockNodes = 0;  // of the search on the clock alone
    for (const auto& c : cases) {
        SCOPED_TRACE(c.go);
        exchange(engine.pipe, {c.position});
        sendLine(engine.pipe, c.go);
        const bool ponder = std::string(c.go).find("ponder") != std::string::npos;
        if (ponder) {
            // A ponder search that ended by itself would hold its answer too;
            // the nodes tell that it searched on until "ponderhit".
            EXPECT_FALSE(waitForPrefix(engine.pipe, "bestmove", 800, nullptr, nullptr)) << "answered while pondering";
            sendLine(engine.pipe, "ponderhit");
        }
        const long long start = enginePipeNow();
        std::vector<std::string> seen;
        std::string best;
        const bool answered = waitForPrefix(engine.pipe, "bestmove", 2000 * TIME_SCALE, &best, &seen);
        EXPECT_TRUE(answered) << "no bestmove";
        EXPECT_LE(enginePipeNow() - start, 1000 * TIME_SCALE);
        if (!answered) {
            // Stopped here, so that its answer is not taken for the next line's.
            sendLine(engine.pipe, "stop");
            EXPECT_TRUE(waitForPrefix(engine.pipe, "bestmove", 3000 * TIME_SCALE, nullptr, nullptr));
            continue;
        }
        EXPECT_EQ(best, std::string("bestmove ") + c.best);
        ASSERT_GE(seen.size(), 2u);
        const std::string& last = seen[seen.size() - 2];
        EXPECT_EQ(reportedMate(last), c.reported) << last;
        if (std::string(c.go) == "go mate 20 wtime 1000 btime 1000") clockNodes = reportedNodes(last);
        if (ponder) {
            EXPECT_GT(reportedNodes(last), 2 * clockNodes) << last;
        }
    }
}

// Stopped after it found a mate, the search answers with that mate.
TEST_F(UciMate, StopKeepsTheMateFound)
{
    exchange(engine.pipe, {"position fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4"});
    sendLine(engine.pipe, "go mate 12");
    EXPECT_FALSE(waitForPrefix(engine.pipe, "bestmove", 300, nullptr, nullptr)) << "ended by itself";
    sendLine(engine.pipe, "stop");
    std::vector<std::string> seen;
    std::string best;
    ASSERT_TRUE(waitForPrefix(engine.pipe, "bestmove", 2000 * TIME_SCALE, &best, &seen));
    EXPECT_EQ(bestMoveOf(best), "h5f7") << best;
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(reportedMate(seen[seen.size() - 2]), 1) << seen[seen.size() - 2];
}

}  // namespace
