#ifndef CORVINA_TESTS_PROCESS_UCI_SUPPORT_H
#define CORVINA_TESTS_PROCESS_UCI_SUPPORT_H

// Helpers of the tests that drive the real engine binary through pipes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/output.h"
#include "tools/support/engine_pipe.h"
#include "tools/support/test_startup.h"
#include "tools/support/uci_referee.h"

// Sanitizer builds run several times slower; time limits grow with them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int TIME_SCALE = 5;
#else
constexpr int TIME_SCALE = 1;
#endif

// Starts the engine; fails the test when it cannot.
inline void startCorvina(EnginePipe& engine) { ASSERT_TRUE(startEngine(engine, CORVINA_BINARY)) << CORVINA_BINARY; }

// Sends the lines and then "isready"; returns every line up to "readyok".
inline std::vector<std::string> exchange(EnginePipe& engine, const std::vector<std::string>& lines,
                                         int timeoutMillis = 5000 * TIME_SCALE)
{
    for (const std::string& line : lines) EXPECT_TRUE(sendLine(engine, line)) << line;
    EXPECT_TRUE(sendLine(engine, "isready"));
    std::vector<std::string> seen;
    EXPECT_TRUE(waitForPrefix(engine, "readyok", timeoutMillis, nullptr, &seen)) << "no readyok";
    if (!seen.empty()) seen.pop_back();
    return seen;
}

// True when the move of the bestmove line is legal after the "position"
// command given as a FEN (empty: initial position) and a move list.
inline bool isLegalAnswer(const std::string& bestLine, const std::string& fen, const std::vector<std::string>& moves)
{
    RefereeGame game;
    if (!startRefereeGame(game, fen)) return false;
    for (const std::string& move : moves)
        if (!playRefereeMove(game, move)) return false;
    return playRefereeMove(game, bestMoveOf(bestLine));
}

#endif
