// The UCI dialogue of the real binary, driven through pipes with its input
// kept open; every wait has a deadline, so no test can hang.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/process_runner.h"
#include "tests/process_uci_support.h"

namespace {

// Fixture for the tests that talk to one running engine. Google Test builds a fresh fixture object
// for each test, so each test gets its own process and an option set in one cannot leak into the
// next. The referee lives in the test process: isLegalAnswer is given the same root and moves as
// the engine, and the two must be kept in step by hand.
struct UciProcess : ::testing::Test {
    // The referee uses the engine's own board code, set up as the program does.
    static void SetUpTestSuite()
    {
        // Set before initializeProgramForTests, and once for the whole suite, since this state
        // belongs to the test process and not to the engines it starts.
        commandLineOptions.uciMode = 0;  // messages on standard output
        initializeProgramForTests();
    }
    ScopedEngine engine;
    void SetUp() override { startCorvina(engine.pipe); }

    // Waits for the bestmove line, collecting everything before it.
    std::string awaitBest(int timeoutMillis, std::vector<std::string>* seen = nullptr)
    {
        // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
        // void. After a failure the test goes on, and its caller has to cope with a line that is
        // no answer.
        std::string line;
        EXPECT_TRUE(waitForPrefix(engine.pipe, "bestmove", timeoutMillis, &line, seen)) << "no bestmove";
        return line;
    }
    // True when no bestmove line arrives within the time (info lines may).
    bool staysSilentExceptInfo(int millis)
    {
        // The end is fixed once and each read gets only what is left of it. With 1000 ms asked and
        // 400 used up by info lines, the next read may wait 600, so a steady stream of info lines
        // cannot stretch the wait.
        const long long deadline = enginePipeNow() + millis;
        std::string line;
        for (long long left; (left = deadline - enginePipeNow()) > 0;) {
            // A read that brings no line in the remaining time counts as silence.
            if (!readEngineLine(engine.pipe, line, int(left))) break;
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test that does not scan the rest.
            if (line.rfind("info", 0) != 0) {
                ADD_FAILURE() << "unexpected line: " << line;
                return false;
            }
        }
        return true;
    }
};

TEST_F(UciProcess, UciAnswerIsTheExactOptionList)
{
    // The bounds of the piece values are 90 and 110 percent of the default, rounded down: 88 gives
    // 79.2 and 96.8, hence 79 and 96. Changing such a default means changing its min and max here
    // too.
    const std::vector<std::string> expected = {
        "id name Corvina 1.3.6 (rev.370) Linux QX",
        "id author Aldric Voss",
        "option name Hash type spin default 16 min 8 max 4096",
        "option name NalimovPath type string default <empty>",
        "option name NalimovCache type spin default 4 min 1 max 64",
        "option name Ponder type check default true",
        "option name Number Of Threads type spin default 1 min 1 max 4",
        "option name Value Pawn Opening type spin default 88 min 79 max 96",
        "option name Value Pawn Endgame type spin default 112 min 100 max 123",
        "option name Value Knight Opening type spin default 321 min 288 max 353",
        "option name Value Knight Endgame type spin default 352 min 316 max 387",
        "option name Value Bishop Opening type spin default 334 min 300 max 367",
        "option name Value Bishop Endgame type spin default 352 min 316 max 387",
        "option name Value Rook Opening type spin default 528 min 475 max 580",
        "option name Value Rook Endgame type spin default 560 min 504 max 616",
        "option name Value Queen Opening type spin default 1086 min 977 max 1194",
        "option name Value Queen Endgame type spin default 1120 min 1008 max 1232",
        "option name Value Bishop pair Opening type spin default 52 min 46 max 57",
        "option name Value Bishop pair Endgame type spin default 67 min 60 max 73",
        "option name Threat Limit type spin default 20 min 1 max 600",
        "uciok",
    };
    // The defaults are announced even after an option was changed.
    const std::vector<std::string> answer = exchange(engine.pipe, {"setoption name Threat Limit value 300", "uci"});
    // Whole vectors are compared, so a missing, extra or reordered line fails, and so would any
    // reply to the setoption sent first.
    EXPECT_EQ(answer, expected);
}

TEST_F(UciProcess, IsreadyIsAnsweredDuringASearch)
{
    exchange(engine.pipe, {"position startpos"});
    sendLine(engine.pipe, "go infinite");
    const long long start = enginePipeNow();
    // The exchange may take twice as long as the next check allows, so a slow answer is measured
    // and reported as slow instead of just running into the deadline.
    std::vector<std::string> seen = exchange(engine.pipe, {}, 1000 * TIME_SCALE);
    EXPECT_LT(enginePipeNow() - start, 500 * TIME_SCALE);
    // A bestmove among these lines would mean that the infinite search ended before the stop
    // below, and awaitBest would then wait in vain.
    for (const std::string& line : seen) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
    sendLine(engine.pipe, "stop");
    EXPECT_TRUE(isLegalAnswer(awaitBest(3000 * TIME_SCALE), "", {}));
}

TEST_F(UciProcess, ClockSearchAfterMovesAnswersALegalMove)
{
    // Five minutes each plan about ten seconds: the test stops it sooner.
    exchange(engine.pipe, {"ucinewgame", "position startpos moves e2e4 e7e5"});
    sendLine(engine.pipe, "go wtime 300000 btime 300000");
    // This span is not multiplied by TIME_SCALE: it is a time to stay silent, not a deadline that
    // a slow machine might miss.
    EXPECT_TRUE(staysSilentExceptInfo(1000));
    sendLine(engine.pipe, "stop");
    std::vector<std::string> seen;
    std::string best = awaitBest(3000 * TIME_SCALE, &seen);
    EXPECT_TRUE(isLegalAnswer(best, "", {"e2e4", "e7e5"})) << best;
    for (const std::string& line : seen) EXPECT_EQ(checkEngineLine(line), "") << line;

    // A short clock ends by itself, for either side to move, with increments
    // and moves to go.
    const struct {
        // The number of moves picks the clock that counts. After e2e4 alone Black is to move, so
        // btime applies: in the third case that is 1000 ms for a single move, while White's 60000
        // must not be used. The last case gives no limit at all and still has to end within the
        // same deadline.
        const char* go;
        std::vector<std::string> moves;
    } clocks[] = {
        {"go wtime 3000 btime 3000", {"e2e4", "e7e5"}},
        {"go wtime 3000 btime 2000 winc 100 binc 100", {"e2e4"}},
        {"go wtime 60000 btime 1000 movestogo 1", {"e2e4"}},
        {"go", {}},
    };
    for (const auto& c : clocks) {
        // The same move list goes to the engine here and to the referee below, so both judge the
        // same root.
        exchange(engine.pipe, {positionCommand("", c.moves)});
        sendLine(engine.pipe, c.go);
        best = awaitBest(3000 * TIME_SCALE);
        EXPECT_TRUE(isLegalAnswer(best, "", c.moves)) << c.go << ": " << best;
    }
}

TEST_F(UciProcess, MovetimeIsKept)
{
    exchange(engine.pipe, {"position startpos"});
    // Taken before the command is sent. Taken afterwards, the engine could already be searching
    // and the measured time could come out too short.
    const long long start = enginePipeNow();
    sendLine(engine.pipe, "go movetime 200");
    const std::string best = awaitBest(3000 * TIME_SCALE);
    const long long elapsed = enginePipeNow() - start;
    EXPECT_TRUE(isLegalAnswer(best, "", {}));
    // The answer may come up to 50 ms early, on any machine. Only the upper bound grows with
    // TIME_SCALE: at a scale of 1 the window is 150 to 350 ms.
    EXPECT_GE(elapsed, 150);
    EXPECT_LE(elapsed, 200 + 150 * TIME_SCALE);
}

TEST_F(UciProcess, DepthSearchEndsByItselfAtItsDepth)
{
    exchange(engine.pipe, {"position startpos moves d2d4"});
    sendLine(engine.pipe, "go depth 3");
    std::vector<std::string> seen;
    const std::string best = awaitBest(10000 * TIME_SCALE, &seen);
    EXPECT_TRUE(isLegalAnswer(best, "", {"d2d4"}));
    int deepest = 0;
    for (const std::string& line : seen) {
        // The prefix "info depth " is 11 characters long, so the number starts at index 11, and
        // atoi stops at the blank after it. The maximum is kept because a depth can be reported on
        // more than one line.
        if (line.rfind("info depth ", 0) == 0) deepest = std::max(deepest, atoi(line.c_str() + 11));
    }
    // Equality checks both directions: a search that stops at depth 2 fails, and so does one that
    // goes on to depth 4.
    EXPECT_EQ(deepest, 3);
}

TEST_F(UciProcess, NodesSearchEndsByItself)
{
    exchange(engine.pipe, {"position startpos"});
    sendLine(engine.pipe, "go nodes 20000");
    EXPECT_TRUE(isLegalAnswer(awaitBest(10000 * TIME_SCALE), "", {}));
}

// What xboard adapters send for a depth limit under a time control: the
// clock still ends the search ("go movetime 980 depth 4" from polyglot's
// "sd 4" with "st 1").
TEST_F(UciProcess, DepthOrNodesLimitWithAClockEndsOnTheClock)
{
    // The depth and node limits are set so high that the clock is expected to run out first. The
    // first two lines differ only in the order of the words, which must not matter. 999999999999
    // does not fit in 32 bits, so the number also has to be read in full.
    const char* const goLines[] = {
        "go movetime 300 depth 60",
        "go depth 60 movetime 300",
        "go wtime 2000 btime 2000 winc 0 binc 0 depth 60",
        "go movetime 300 nodes 999999999999",
        "go wtime 2000 btime 2000 nodes 999999999999 ponder",
    };
    for (const char* go : goLines) {
        SCOPED_TRACE(go);
        exchange(engine.pipe, {"position startpos moves e2e4"});
        sendLine(engine.pipe, go);
        // A ponder search holds its answer until ponderhit, so without this line the last case
        // would wait for nothing. It is sent before the time is taken, so that only the search on
        // the clock is measured.
        if (std::string(go).find("ponder") != std::string::npos) sendLine(engine.pipe, "ponderhit");
        const long long start = enginePipeNow();
        const std::string best = awaitBest(4000 * TIME_SCALE);
        EXPECT_TRUE(isLegalAnswer(best, "", {"e2e4"})) << best;
        // One bound serves all the cases: 2000 ms is the whole clock of the wtime lines and far
        // more than the 300 ms of the movetime lines.
        EXPECT_LE(enginePipeNow() - start, 2000 * TIME_SCALE);
        // A search still on is stopped and its answer taken here, so that
        // the next line is not judged by it.
        if (best.empty()) {
            sendLine(engine.pipe, "stop");
            EXPECT_TRUE(waitForPrefix(engine.pipe, "bestmove", 3000 * TIME_SCALE, nullptr, nullptr));
        }
    }
}

// A position whose search ends by itself at once (mate in one is found in
// the first iteration): infinite and ponder searches still hold the result.
constexpr const char* MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

TEST_F(UciProcess, InfiniteSearchAnswersOnlyAfterStop)
{
    exchange(engine.pipe, {std::string("position fen ") + MATE_IN_ONE});
    sendLine(engine.pipe, "go infinite");
    // The mate is found at once, so an engine that did not hold its result would show the bestmove
    // well within this span.
    EXPECT_TRUE(staysSilentExceptInfo(600));
    sendLine(engine.pipe, "stop");
    const std::string best = awaitBest(3000 * TIME_SCALE);
    // The exact move can be demanded here: the rook mates on d8 because the king on g8 is shut in
    // by its own pawns on f7, g7 and h7.
    EXPECT_EQ(bestMoveOf(best), "d1d8");
}

TEST_F(UciProcess, PonderSearchAnswersAfterPonderhitOrStop)
{
    exchange(engine.pipe, {std::string("position fen ") + MATE_IN_ONE});
    sendLine(engine.pipe, "go ponder wtime 1000 btime 1000");
    EXPECT_TRUE(staysSilentExceptInfo(600));
    sendLine(engine.pipe, "ponderhit");
    EXPECT_EQ(bestMoveOf(awaitBest(3000 * TIME_SCALE)), "d1d8");
    // A second ponderhit has nothing to answer.
    EXPECT_TRUE(exchange(engine.pipe, {"ponderhit"}).empty());

    exchange(engine.pipe, {"position startpos"});
    sendLine(engine.pipe, "go ponder wtime 100 btime 100");
    // 400 ms is four times the whole clock of 100 ms, so this holds only if the clock does not end
    // a search that is still pondering.
    EXPECT_TRUE(staysSilentExceptInfo(400));
    sendLine(engine.pipe, "stop");
    EXPECT_TRUE(isLegalAnswer(awaitBest(3000 * TIME_SCALE), "", {}));
}

TEST_F(UciProcess, GoDuringASearchAnswersTheOldSearchFirst)
{
    exchange(engine.pipe, {"position startpos"});
    sendLine(engine.pipe, "go infinite");
    // An exchange without commands serves as a round trip, so the search has been taken up before
    // the next lines arrive.
    exchange(engine.pipe, {});
    // The new position comes in while the old search still runs and must not change the root of
    // that search. After g1f3 Black is to move, so an answer meant for the new root, such as e7e5,
    // is illegal in the start position, and swapped answers are caught.
    sendLine(engine.pipe, "position startpos moves g1f3");
    sendLine(engine.pipe, "go movetime 100");
    std::vector<std::string> seen;
    const std::string first = awaitBest(3000 * TIME_SCALE, &seen);
    EXPECT_TRUE(isLegalAnswer(first, "", {}));  // the old search's root
    const std::string second = awaitBest(3000 * TIME_SCALE);
    EXPECT_TRUE(isLegalAnswer(second, "", {"g1f3"}));
    // Exactly one answer for each "go".
    for (const std::string& line : exchange(engine.pipe, {})) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
}

TEST_F(UciProcess, QuitDuringASearchExitsAtOnce)
{
    exchange(engine.pipe, {"position startpos"});
    sendLine(engine.pipe, "go infinite");
    exchange(engine.pipe, {});
    const long long start = enginePipeNow();
    sendLine(engine.pipe, "quit");
    // The wait is longer than the limit checked next, so a slow exit is told apart from none. No
    // stop is sent first: quit alone has to end the search, and with status 0.
    EXPECT_EQ(waitForEngineExit(engine.pipe, 3000 * TIME_SCALE), 0);
    EXPECT_LT(enginePipeNow() - start, 1000 * TIME_SCALE);
}

TEST_F(UciProcess, EndOfInputStopsTheSearchAndAnswers)
{
    for (const char* go : {"go movetime 500", "go infinite", "go ponder"}) {
        // Each round needs a process of its own, because an input once closed cannot be used for
        // the next command. The engine of the fixture takes no part here.
        EnginePipe pipe;
        ASSERT_TRUE(startEngine(pipe, CORVINA_BINARY));
        sendLine(pipe, "position startpos moves e2e4");
        sendLine(pipe, go);
        // Closed right after the go, while the output stays open for reading. The infinite and
        // ponder searches get neither stop nor ponderhit, so the end of input has to release their
        // answer.
        closeEngineInput(pipe);
        std::string best;
        EXPECT_TRUE(waitForPrefix(pipe, "bestmove", 3000 * TIME_SCALE, &best)) << go;
        EXPECT_TRUE(isLegalAnswer(best, "", {"e2e4"})) << go << ": " << best;
        EXPECT_EQ(stopEngine(pipe, 3000 * TIME_SCALE), 0) << go;
    }
}

TEST_F(UciProcess, NoLegalMoveAnswersTheNullMove)
{
    // Checkmated and stalemated sides to move.
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        // In the first position the rook on a8 mates along the back rank. In the second the king
        // on h8 is not attacked, but the queen on f7 covers g8, g7 and h7. Both must give the same
        // answer.
        exchange(engine.pipe, {std::string("position fen ") + fen});
        sendLine(engine.pipe, "go movetime 100");
        EXPECT_EQ(awaitBest(3000 * TIME_SCALE), "bestmove 0000") << fen;
    }
    // A mate search that finds no mate answers as well.
    exchange(engine.pipe, {"position startpos"});
    // No first move mates from the start position, so a legal move would be a wrong answer here
    // although moves exist.
    sendLine(engine.pipe, "go mate 1");
    EXPECT_EQ(awaitBest(5000 * TIME_SCALE), "bestmove 0000");
}

TEST_F(UciProcess, RefusedPositionsAnswerTheNullMoveAtOnce)
{
    // These fail at different stages: a board without kings, a side to move that is neither w nor
    // b, text that is no FEN, no FEN at all, words that cannot be moves, and a line that starts
    // with neither startpos nor fen. A well-formed but illegal move is not refused; that case is
    // in the next test.
    const char* const lines[] = {
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "position fen garbage",
        "position fen",
        "position startpos moves e2e4 zz99",
        "position startpos moves e2",
        "position moves e2e4 fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
    };
    for (const char* line : lines) {
        const std::vector<std::string> answer = exchange(engine.pipe, {line});
        // ASSERT, because the next line reads answer[0], which does not exist when the engine
        // stays silent.
        ASSERT_EQ(answer.size(), 1u) << line;
        EXPECT_EQ(answer[0].rfind("info string ", 0), 0u) << answer[0];
        const long long start = enginePipeNow();
        sendLine(engine.pipe, "go wtime 10000 btime 10000");
        EXPECT_EQ(awaitBest(1000 * TIME_SCALE), "bestmove 0000") << line;
        // The clock sent is ten seconds, so an engine that searched some leftover position is
        // likely to take longer than this.
        EXPECT_LT(enginePipeNow() - start, 300 * TIME_SCALE);
    }
    // The next good position is searched normally.
    exchange(engine.pipe, {"position startpos moves e2e4"});
    // A refusal must last only until the next position that is accepted.
    sendLine(engine.pipe, "go depth 2");
    EXPECT_TRUE(isLegalAnswer(awaitBest(5000 * TIME_SCALE), "", {"e2e4"}));
}

TEST_F(UciProcess, MoveListsAndTheirEdgeCases)
{
    // The line is what the engine is sent; fen and moves are what it should have understood, as
    // the referee needs it. An empty fen stands for the start position. In the first case the
    // second e2e4 is illegal, so e7e5 after it must not be played either and Black is still to
    // move.
    const struct {
        const char* line;
        const char* fen;
        std::vector<std::string> moves;
    } cases[] = {
        // An illegal move ends the list silently.
        {"position startpos moves e2e4 e2e4 e7e5", "", {"e2e4"}},
        {"position startpos moves e2e4   e7e5", "", {"e2e4", "e7e5"}},
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8Q", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8q"}},
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8n"}},
        {"position fen 4k3/8/8/8/8/8/8/4K3 b - - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", {}},
        {"position startpos moves", "", {}},
        {"\tposition startpos moves g1f3 \r", "", {"g1f3"}},
    };
    for (const auto& c : cases) {
        // Unlike a refused position, none of these may cause any output, not even the one whose
        // list is cut short.
        EXPECT_TRUE(exchange(engine.pipe, {c.line}).empty()) << c.line;
        sendLine(engine.pipe, "go depth 2");
        const std::string best = awaitBest(5000 * TIME_SCALE);
        EXPECT_TRUE(isLegalAnswer(best, c.fen, c.moves)) << c.line << ": " << best;
    }
}

TEST_F(UciProcess, QuietCommands)
{
    // No search and nothing held: "stop" answers readyok, "ponderhit" nothing;
    // unknown and misspelled commands are ignored.
    for (const char* line : {"stop", "isready\r", " isready"}) {
        sendLine(engine.pipe, line);
        std::string answer;
        EXPECT_TRUE(readEngineLine(engine.pipe, answer, 2000 * TIME_SCALE)) << line;
        EXPECT_EQ(answer, "readyok") << line;
        // A second readyok would turn up here, so each line is shown to be answered just once.
        EXPECT_TRUE(exchange(engine.pipe, {}).empty()) << line;
    }
    // "UCI" and "Go" stay unanswered because commands are matched with their case. The ucinewgame
    // and setoption lines are valid, and silent as well.
    EXPECT_TRUE(exchange(engine.pipe, {"ponderhit", "", "   ", "UCI", "Go", "debug on", "register later", "ucinewgame",
                                       "setoption name Hash value 32"})
                    .empty());
}

TEST_F(UciProcess, SetoptionExamplesKeepTheEngineWorking)
{
    // The clamping itself is checked in the unit tests; here the same values
    // go through the pipe, and the tablebase module reports in the log.
    EXPECT_TRUE(exchange(engine.pipe,
                         {
                             "setoption name Value Pawn Opening value 70",
                             "setoption name Number Of Threads value 8",
                             "setoption name Threat Limit value 2000",
                             "setoption name Hash value 1",
                             "setoption name NalimovPath value <empty>",
                             "setoption name NalimovPath value /nowhere/a /nowhere/b",
                             "setoption name NalimovCache value 0",
                             "setoption name  Hash value 64",
                             "setoption name Hash",
                         })
                    .empty());
    // A search after the odd values shows that the tables and threads they left behind can still
    // be used.
    sendLine(engine.pipe, "position startpos");
    sendLine(engine.pipe, "go movetime 300");
    EXPECT_TRUE(isLegalAnswer(awaitBest(3000 * TIME_SCALE), "", {}));
    exchange(engine.pipe, {"setoption name Number Of Threads value 1"});
    // Options that change tables wait for a running search.
    sendLine(engine.pipe, "go infinite");
    // The exchange has to finish before the stop is sent, so the engine must go on answering while
    // both changes are pending.
    exchange(engine.pipe, {"setoption name Hash value 16", "setoption name Number Of Threads value 2"});
    sendLine(engine.pipe, "stop");
    EXPECT_TRUE(isLegalAnswer(awaitBest(3000 * TIME_SCALE), "", {}));
    // The first search after the stop, and so the first to run with the new table size and number
    // of threads.
    sendLine(engine.pipe, "go depth 3");
    EXPECT_TRUE(isLegalAnswer(awaitBest(5000 * TIME_SCALE), "", {}));

    // The engine is ended before its log is read, so the text is complete by then.
    sendLine(engine.pipe, "quit");
    EXPECT_EQ(waitForEngineExit(engine.pipe, 3000 * TIME_SCALE), 0);
    const std::string log = engine.pipe.directory + "/corvina.log";
    ASSERT_EQ(access(log.c_str(), R_OK), 0) << log;
    const std::string text = readTextFile(log);
    EXPECT_NE(text.find("### Error while looking for tablebases in <empty> ###\n"), std::string::npos) << text;
    EXPECT_NE(text.find("### Error while looking for tablebases in /nowhere/a ###\n"), std::string::npos) << text;
    EXPECT_NE(text.find("### Could not set tablebase cache size (0 bytes). ###\n"), std::string::npos) << text;
}

TEST_F(UciProcess, InfoLinesFollowTheStandard)
{
    exchange(engine.pipe, {"position startpos moves e2e4 c7c5 g1f3"});
    sendLine(engine.pipe, "go movetime 1200");
    std::vector<std::string> seen;
    const std::string best = awaitBest(5000 * TIME_SCALE, &seen);
    EXPECT_TRUE(isLegalAnswer(best, "", {"e2e4", "c7c5", "g1f3"}));
    int pvLines = 0;
    for (const std::string& line : seen) {
        EXPECT_EQ(checkEngineLine(line), "") << line;
        // The blanks around pv keep the word "multipv" from matching.
        if (line.find(" pv ") != std::string::npos) {
            ++pvLines;
            EXPECT_TRUE(line.find(" score cp ") != std::string::npos || line.find(" score mate ") != std::string::npos)
                << line;
            EXPECT_LT(line.find(" score "), line.find(" pv ")) << line;
        }
    }
    // Without this the checks in the loop would pass on a search that printed no PV line at all.
    EXPECT_GT(pvLines, 0);
    // The last PV line starts with the move played.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
        const std::size_t pv = it->find(" pv ");
        if (pv == std::string::npos) continue;
        // " pv " is four characters long, so the first move starts at pv + 4. The length comes
        // from the move played: four characters for g1f3, five for a promotion.
        EXPECT_EQ(it->substr(pv + 4, bestMoveOf(best).size()), bestMoveOf(best)) << *it;
        break;
    }
    // A mate score is written as mate.
    exchange(engine.pipe, {std::string("position fen ") + MATE_IN_ONE});
    sendLine(engine.pipe, "go depth 3");
    // Emptied so that only lines of the mate search can satisfy the check below.
    seen.clear();
    awaitBest(5000 * TIME_SCALE, &seen);
    bool mateSeen = false;
    // The blank after the 1 keeps a mate in 10 or more from matching.
    for (const std::string& line : seen) mateSeen = mateSeen || line.find(" score mate 1 ") != std::string::npos;
    EXPECT_TRUE(mateSeen);
}

}  // namespace

namespace {

// Runs under ThreadSanitizer too: a race in the engine ends it with a
// non-zero status.
TEST_F(UciProcess, ThreadsSearchStopAndQuitCleanly)
{
    exchange(engine.pipe, {"setoption name Number Of Threads value 4", "position startpos moves e2e4"});
    sendLine(engine.pipe, "go infinite");
    exchange(engine.pipe, {});
    // Sent without a stop, so two answers are due: first that of the infinite search, then that of
    // this one.
    sendLine(engine.pipe, "go movetime 100");
    EXPECT_TRUE(isLegalAnswer(awaitBest(3000 * TIME_SCALE), "", {"e2e4"}));
    EXPECT_TRUE(isLegalAnswer(awaitBest(3000 * TIME_SCALE), "", {"e2e4"}));
    sendLine(engine.pipe, "go ponder");
    // The search was given no time, so it goes on after ponderhit and the stop below has to end
    // it.
    exchange(engine.pipe, {"ponderhit"});
    sendLine(engine.pipe, "stop");
    EXPECT_TRUE(isLegalAnswer(awaitBest(3000 * TIME_SCALE), "", {"e2e4"}));
    sendLine(engine.pipe, "go depth 4");
    EXPECT_TRUE(isLegalAnswer(awaitBest(10000 * TIME_SCALE), "", {"e2e4"}));
    sendLine(engine.pipe, "go infinite");
    // The new table size is still waiting for the search when quit arrives; the engine must get
    // out of that state and exit with 0.
    exchange(engine.pipe, {"setoption name Hash value 8"});
    sendLine(engine.pipe, "quit");
    EXPECT_EQ(waitForEngineExit(engine.pipe, 5000 * TIME_SCALE), 0);
}

// The options that take effect at once are read by the running threads while
// the protocol thread writes them; under ThreadSanitizer an unguarded access
// ends the engine with a non-zero status.
TEST_F(UciProcess, ThreadsReadTheOptionsThatChangeDuringTheirSearch)
{
    exchange(engine.pipe, {"setoption name Number Of Threads value 2",
                           "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"});
    sendLine(engine.pipe, "go infinite");
    for (int round = 0; round < 20; ++round) {
        // The piece values stay within their announced ranges: round % 12 gives 46 to 57 and round
        // % 14 gives 60 to 73. The Threat Limit reaches 601 in round 12, so from there on its
        // values lie above the announced maximum of 600.
        exchange(engine.pipe, {"setoption name Threat Limit value " + std::to_string(1 + 50 * round),
                               "setoption name Value Pawn Endgame value " + std::to_string(100 + round),
                               "setoption name Value Bishop pair Opening value " + std::to_string(46 + round % 12),
                               "setoption name Value Bishop pair Endgame value " + std::to_string(60 + round % 14)});
        // Twenty pauses of 20 ms spread the writes over at least 400 ms of searching, so that they
        // meet the threads at different points.
        usleep(20000);
    }
    sendLine(engine.pipe, "stop");
    EXPECT_FALSE(awaitBest(3000 * TIME_SCALE).empty());
    sendLine(engine.pipe, "quit");
    EXPECT_EQ(waitForEngineExit(engine.pipe, 5000 * TIME_SCALE), 0);
}

}  // namespace

namespace {

// The engine runs in a directory of its own; a relative program path still
// names the program from the caller's directory (as "match ./a ./b" gives it).
TEST(EnginePipe, RelativeProgramPathIsTakenFromTheCallersDirectory)
{
    const std::string binary = CORVINA_BINARY;
    const std::size_t slash = binary.rfind('/');
    // Without a slash there would be no directory to change to, and the name could not be split
    // below.
    ASSERT_NE(slash, std::string::npos) << binary;
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(binary.substr(0, slash + 1).c_str()), 0) << binary;
    ScopedEngine engine;
    // The result is only stored here. The working directory belongs to the whole test process, so
    // it has to be restored before an assertion can leave the test, or later tests would run in
    // the wrong place.
    const bool started = startEngine(engine.pipe, "./" + binary.substr(slash + 1));
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(sendLine(engine.pipe, "uci"));
    // The answer shows that the engine program itself is running, which a successful start alone
    // might not.
    EXPECT_TRUE(waitForPrefix(engine.pipe, "uciok", 5000 * TIME_SCALE));
    EXPECT_EQ(stopEngine(engine.pipe, 3000 * TIME_SCALE), 0);
}

}  // namespace
