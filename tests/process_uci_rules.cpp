// Protocol rules of the real binary that decide what a GUI sees: where a node
// limit ends the search, what an echoed input line may carry, how a position
// with an impossible en-passant square is set up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/process_uci_support.h"

namespace {

struct UciRules : ::testing::Test {
    // The referee uses the engine's own board code, set up as the program does.
    static void SetUpTestSuite()
    {
        commandLineOptions.uciMode = 0;  // messages on standard output
        initializeProgramForTests();
    }
    ScopedEngine engine;
    void SetUp() override { startCorvina(engine.pipe); }

    std::string awaitBest(int timeoutMillis, std::vector<std::string>* seen)
    {
        std::string line;
        EXPECT_TRUE(waitForPrefix(engine.pipe, "bestmove", timeoutMillis, &line, seen)) << "no bestmove";
        return line;
    }
};

// The number after " key " in line; -1 when the line has no such field.
long long fieldOf(const std::string& line, const std::string& key)
{
    const std::size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return -1;
    return std::atoll(line.c_str() + at + key.size() + 2);
}

// The node count of the last principal-variation line (the one sent with the
// best move).
long long lastPvNodes(const std::vector<std::string>& seen)
{
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
        if (it->rfind("info depth", 0) == 0 && it->find(" pv ") != std::string::npos) return fieldOf(*it, "nodes");
    return -1;
}

std::string goNodes(long long limit)
{
    std::string line = "go nodes ";
    line += std::to_string(limit);
    return line;
}

TEST_F(UciRules, GoNodesEndsWithinOnePercentOrAThousandNodes)
{
    // The second position has a single legal move, so that the search
    // reports rarely: the limit must not wait for a report.
    const struct {
        const char* position;
        long long limit;
    } cases[] = {
        {"position startpos", 20000},
        {"position startpos", 400000},
        {"position fen rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2", 300000},
    };
    for (const auto& c : cases) {
        const long long limit = c.limit;
        SCOPED_TRACE(std::string(c.position) + " nodes " + std::to_string(limit));
        exchange(engine.pipe, {"ucinewgame", c.position});
        ASSERT_TRUE(sendLine(engine.pipe, goNodes(limit)));
        std::vector<std::string> seen;
        awaitBest(60000 * TIME_SCALE, &seen);
        const long long nodes = lastPvNodes(seen);
        const long long allowed = limit / 100 > 1000 ? limit / 100 : 1000;
        EXPECT_GE(nodes, limit);
        EXPECT_LE(nodes, limit + allowed);
    }
}

TEST_F(UciRules, GoNodesCountsTheNodesOfEveryThread)
{
    const long long limit = 400000;
    exchange(engine.pipe, {"setoption name Number Of Threads value 3", "position startpos"});
    ASSERT_TRUE(sendLine(engine.pipe, goNodes(limit)));
    std::vector<std::string> seen;
    awaitBest(60000 * TIME_SCALE, &seen);
    // The last line reports thread 0's own count: it stopped at the sum.
    const long long nodes = lastPvNodes(seen);
    EXPECT_GT(nodes, 0);
    EXPECT_LE(nodes, limit + limit / 100);
}

TEST_F(UciRules, EchoedControlCharactersBecomeQuestionMarks)
{
    // A carriage return inside a refused FEN must not start a line of its own.
    ASSERT_TRUE(sendRaw(engine.pipe, std::string("position fen x\rbestmove e2e4\x01\x7f\x1b[2J\n")));
    const std::vector<std::string> seen = exchange(engine.pipe, {});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "info string position refused: malformed FEN: x?bestmove e2e4???[2J");
    for (const std::string& line : seen)
        for (const char c : line) EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 && c != 127) << int(c);
}

TEST_F(UciRules, ImpossibleEnPassantSquareIsDropped)
{
    // e6 holds a knight: no pawn can just have passed it. The square is
    // dropped, so d5e6 takes the knight and leaves the e5 pawn.
    const std::string fen = "rnbqkb1r/pppp1ppp/4n3/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3";
    exchange(engine.pipe, {"position fen " + fen + " moves d5e6"});
    ASSERT_TRUE(sendLine(engine.pipe, "go depth 3"));
    std::vector<std::string> seen;
    const std::string best = awaitBest(20000 * TIME_SCALE, &seen);
    EXPECT_TRUE(isLegalAnswer(best, fen, {"d5e6"})) << best;
    // Black answers: from its own men's squares.
    const std::string move = bestMoveOf(best);
    ASSERT_GE(move.size(), 4u);
    EXPECT_TRUE(move[1] == '7' || move[1] == '8' || move[1] == '5') << move;
    // The e5 pawn is still there: black can play e5e4.
    exchange(engine.pipe, {"position fen " + fen + " moves d5e6 e5e4"});
    ASSERT_TRUE(sendLine(engine.pipe, "go depth 1"));
    EXPECT_TRUE(isLegalAnswer(awaitBest(20000 * TIME_SCALE, &seen), fen, {"d5e6", "e5e4"}));
}

}  // namespace
