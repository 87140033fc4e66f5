// Hostile input through the pipe: after each case the engine still answers
// "isready", plays a legal move, answers every "go" exactly once and exits 0
// at the end of its input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/process_uci_support.h"

namespace {

// One input and the number of answers it must cause. goCount covers only the go lines that the
// engine is to accept as commands: a go inside braces or behind 10000 blanks counts as 0, while a
// go after a refused position counts, since it is answered with the null move.
struct HostileCase {
    const char* name;
    std::string input;  // sent as is (with its line feeds)
    int goCount;        // "go" commands in the input
};

// Each cycle brings both knights out and back, so every move is legal and only the length is put
// to the test. 500 cycles are 2000 moves of five characters each, which with the 23 characters in
// front makes a line of 10023. The caller adds the line feed.
std::string knightShuffle(int cycles)
{
    std::string text = "position startpos moves";
    for (int i = 0; i < cycles; ++i) text += " g1f3 g8f6 f3g1 f6g8";
    return text;
}

std::vector<HostileCase> hostileCases()
{
    const std::string longFen = "position fen " + std::string(300, '8') + " w - - 0 1";
    // The text with a NUL needs its length given: built from the pointer alone, the string would
    // end after "is". The 9 counts the NUL and the line feed.
    return {
        {"empty lines", "\n\n\n", 0},
        {"white space only", " \t \v \f \n", 0},
        {"CR LF", "position startpos moves e2e4\r\ngo depth 1\r\n", 1},
        {"bare CR", "\r\r\r\n", 0},
        {"10000 characters", std::string(10000, 'x') + "\n", 0},
        {"10000 blanks then go", std::string(10000, ' ') + "go depth 1\n", 0},
        {"long move list cut", knightShuffle(500) + "\ngo depth 1\n", 1},
        {"long go line", "go depth 1 " + std::string(9000, 'd') + "\n", 1},
        {"garbage bytes", std::string("\x01\x02\xff\xfe\x80\x7f go\n", 9) + "\xc3\x28\xa0\xa1\n", 0},
        {"NUL inside a line", std::string("is\0ready\n", 9), 0},
        {"no FEN", "position fen\ngo depth 1\n", 1},
        {"short FEN", "position fen 8/8\ngo\n", 1},
        {"FEN without kings", "position fen 8/8/8/8/8/8/8/8 w - - 0 1\ngo depth 1\n", 1},
        {"FEN with nine ranks", "position fen 8/8/8/8/8/8/8/8/8 w - - 0 1\ngo depth 1\n", 1},
        {"FEN rank of nine", "position fen ppppppppp/8/8/8/8/8/8/K6k w - - 0 1\ngo depth 1\n", 1},
        {"FEN over 255 characters", longFen + "\ngo depth 1\n", 1},
        {"FEN bytes above 127", "position fen \xff\xfe/8/8/8/8/8/8/8 w - - 0 1\ngo depth 1\n", 1},
        {"FEN own king attacked", "position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1 moves a1a8\ngo depth 1\n", 1},
        {"illegal moves", "position startpos moves e2e5 e7e8q a1a1\ngo depth 1\n", 1},
        {"non-moves", "position startpos moves zz99 ~~~~ 1234\ngo depth 1\n", 1},
        {"over-long move word", "position startpos moves " + std::string(400, 'e') + "\ngo depth 1\n", 1},
        {"huge clock values", "go wtime 99999999999999999999 btime 99999999999999999999 movestogo 99999999999\n", 1},
        {"negative clock values", "go wtime -5000 btime -5000 winc -100 binc -100\n", 1},
        {"wtime of 2^31", "go wtime 2147483648 btime 2147483648 winc 2147483647\n", 1},
        {"negative movetime", "go movetime -100\n", 1},
        {"movestogo zero and negative", "go wtime 1000 movestogo 0\ngo wtime 1000 movestogo -3\n", 2},
        {"huge depth and nodes", "go depth 99999999999\ngo nodes 99999999999999999999999\n", 2},
        {"zero depth and nodes", "go depth 0\ngo nodes 0\ngo depth -4\n", 3},
        {"mate values", "go mate -1\ngo mate 0\n", 2},
        {"unknown commands", "debug on\nregister later\nxyzzy plugh\nUCI\nGO\nQuit\n", 0},
        {"braces", "{go depth 1}\nposi{tion startpos} moves e2e4\n{unclosed go\n", 0},
        {"options with odd spacing",
         "setoption  name Hash value 32\nsetoption name Hash  value 32\nsetoption name\tHash\tvalue\t32\n"
         "setoption name Hash value\nsetoption name\nsetoption\nsetoption value 5 name Hash\n"
         "setoption name Number Of Threads value 99999999999999999999\nsetoption name Hash value -5\n"
         "setoption name Hash value 99999999999999999999\nsetoption name NalimovCache value 99999\n"
         "setoption name NalimovPath value " +
             std::string(300, 'p') + "\nsetoption name " + std::string(9000, 'n') + " value 1\n",
         0},
        {"stop and ponderhit without a search", "stop\nponderhit\nponderhit\nstop\n", 0},
        {"ponder search stopped twice", "go ponder\nstop\nstop\nponderhit\n", 1},
        {"go flood", "go movetime 10\ngo movetime 10\ngo infinite\ngo depth 2\ngo nodes 1000\n", 5},
    };
}

// The parameter is an index into hostileCases(), not the case itself, so each test builds the
// table anew and picks its row.
struct UciHostileInput : ::testing::TestWithParam<int> {
    // The referee uses the engine's own board code, set up as the program does.
    static void SetUpTestSuite()
    {
        commandLineOptions.uciMode = 0;  // messages on standard output
        initializeProgramForTests();
    }
};

TEST_P(UciHostileInput, EngineStaysSound)
{
    {
        const HostileCase c = hostileCases()[std::size_t(GetParam())];
        SCOPED_TRACE(c.name);
        // A new process for each case, so that damage done by one input cannot show up under the
        // name of another.
        EnginePipe engine;
        ASSERT_TRUE(startEngine(engine, CORVINA_BINARY));
        EXPECT_TRUE(sendRaw(engine, c.input));
        // Whatever searches the case started are stopped; the engine answers.
        sendLine(engine, "stop");
        sendLine(engine, "isready");
        std::vector<std::string> seen;
        // Without a search the stop itself is answered with readyok, so this wait may end on that
        // line. The answer to isready is then picked up by the loop below.
        EXPECT_TRUE(waitForPrefix(engine, "readyok", 10000 * TIME_SCALE, nullptr, &seen));
        sendLine(engine, "position startpos moves e2e4");
        sendLine(engine, "go depth 2");
        // Closing the input right after the go lets the engine finish its answer and exit, which
        // ends the reading loop below.
        closeEngineInput(engine);
        std::string line;
        while (readEngineLine(engine, line, 10000 * TIME_SCALE)) seen.push_back(line);
        EXPECT_EQ(stopEngine(engine, 5000 * TIME_SCALE), 0);

        int bestMoves = 0;
        std::string last;
        for (const std::string& text : seen) {
            EXPECT_EQ(checkEngineLine(text), "") << text;
            if (text.rfind("bestmove", 0) == 0) {
                ++bestMoves;
                last = text;
            }
        }
        // The one added is the go depth 2 sent above: the flood of five must give 6 answers, an
        // input without go just 1. A lost answer and a doubled one both show here.
        EXPECT_EQ(bestMoves, c.goCount + 1);
        // Answers come in the order of the go commands, so the last belongs to the position after
        // e2e4, whatever the case set up before.
        EXPECT_TRUE(isLegalAnswer(last, "", {"e2e4"})) << last;
    }
}

// Range leaves out its end, so the indices run from 0 to size - 1, and a row added to the table
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, UciHostileInput, ::testing::Range(0, int(hostileCases().size())));

}  // namespace
