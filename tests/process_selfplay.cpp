// Self-play smoke run: the engine against itself through two pipes, a few
// short games; every move must be legal by our own legality test, every line
// well-formed, and the games end by the rules or by the ply limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/process_uci_support.h"

namespace {

struct SelfPlay : ::testing::TestWithParam<const char*> {
    // The referee uses the engine's own board code, set up as the program does.
    static void SetUpTestSuite()
    {
        commandLineOptions.uciMode = 0;  // messages on standard output
        initializeProgramForTests();
    }
};

TEST_P(SelfPlay, GamesAreLegalAndWellFormed)
{
    const std::string fen = GetParam();
    constexpr int MAX_PLIES = 60;
    ScopedEngine engines[2];
    for (ScopedEngine& engine : engines) {
        startCorvina(engine.pipe);
        std::vector<std::string> seen;
        ASSERT_TRUE(sendLine(engine.pipe, "uci"));
        ASSERT_TRUE(waitForPrefix(engine.pipe, "uciok", 5000 * TIME_SCALE, nullptr, &seen));
        for (const std::string& line : seen) EXPECT_EQ(checkEngineLine(line), "") << line;
        exchange(engine.pipe, {"ucinewgame"});
    }
    RefereeGame game;
    ASSERT_TRUE(startRefereeGame(game, fen));
    Color winner = WHITE;
    GameEnd end = GameEnd::NONE;
    int ply = 0;
    for (; ply < MAX_PLIES; ++ply) {
        end = adjudicate(game, &winner);
        if (end != GameEnd::NONE) break;
        EnginePipe& engine = engines[ply % 2].pipe;
        ASSERT_TRUE(sendLine(engine, positionCommand(game)));
        ASSERT_TRUE(sendLine(engine, ply % 3 == 0 ? "go movetime 40" : "go wtime 2000 btime 2000 winc 20 binc 20"));
        std::vector<std::string> seen;
        std::string best;
        ASSERT_TRUE(waitForPrefix(engine, "bestmove", 5000 * TIME_SCALE, &best, &seen)) << positionCommand(game);
        for (const std::string& line : seen) EXPECT_EQ(checkEngineLine(line), "") << line;
        const std::string move = bestMoveOf(best);
        ASSERT_TRUE(playRefereeMove(game, move)) << positionCommand(game) << " answered " << best;
    }
    for (ScopedEngine& engine : engines) {
        EXPECT_TRUE(exchange(engine.pipe, {}).empty());
        sendLine(engine.pipe, "quit");
        EXPECT_EQ(waitForEngineExit(engine.pipe, 3000 * TIME_SCALE), 0);
    }
    RecordProperty("end", gameEndName(end));
    RecordProperty("plies", ply);
}

// Openings and endings where mates, promotions, castling and draws come early.
INSTANTIATE_TEST_SUITE_P(Openings, SelfPlay,
                         ::testing::Values("", "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 2 3",
                                           "8/2P5/8/8/8/2k5/5p2/2K5 w - - 0 1",
                                           "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 4 8",
                                           "8/8/4k3/8/8/3NK3/8/8 w - - 0 1"));

}  // namespace
