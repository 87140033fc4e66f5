// The info lines of a search: which event writes which line at which time,
// the time they report, and the echoed text of "info string".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/time_tools.h"
#include "board/output.h"
#include "frontend/search_output.h"
#include "frontend/uci.h"
#include "tools/support/perft.h"

namespace {

struct SearchOutput : ::testing::Test {
    static void SetUpTestSuite()
    {
        initializeBoardForTests();
        initializeOutput();
    }
    static inline SearchThread thread;

    void SetUp() override
    {
        // No limit of an earlier "go" may stop the search threads of later
        // tests: the handler checks none once one has been reached.
        uciFlags.limitReached = 1;
        uciFlags.quitting = 0;
        setupFromFen(&thread, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        thread.eventHandler = nullptr;
        thread.iterationDepth = 5;
        thread.selDepth = 7;
        thread.currentMove = int(composeMove(E2, E4, 0));
        thread.currentMoveNumber = 3;
        thread.pv.moves[0] = toPackedMove(composeMove(E2, E4, 0));
        thread.pv.moves[1] = toPackedMove(composeMove(E7, E5, 0));
        thread.pv.length = 2;
        thread.pvScore = 20;
    }
    void TearDown() override { uciFlags.limitReached = 0; }

    // The search began elapsed ms ago and polled the clock last at polled ms.
    static void setTimes(std::int64_t elapsed, std::int64_t polled)
    {
        // The start is counted back from the present, and the poll is stored as an absolute time.
        // With setTimes(400, 1) the search began 400 ms ago and the last poll lies 399 ms back.
        thread.startTime = getTimeMillis() - elapsed;
        thread.lastPollTime = thread.startTime + polled;
    }

    // The lines one event writes, each named by its kind.
    static std::vector<std::string> linesOf(int event, std::vector<std::string>* texts = nullptr)
    {
        testing::internal::CaptureStdout();
        handleUciSearchEvent(event, &thread);
        const std::string out = testing::internal::GetCapturedStdout();
        std::vector<std::string> kinds;
        std::size_t start = 0;
        // Only text ended by a newline counts as a line; a rest without one would be dropped.
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = out.substr(start, end - start);
            if (texts != nullptr) texts->push_back(line);
            // A status line starts with "info time", while a PV line has its time field further
            // on, so the match must be at position 0. A line of no known kind is kept as its full
            // text, which then shows up in the failed comparison.
            if (line.rfind("info time", 0) == 0) kinds.push_back("status");
            else if (line.find(" currmove ") != std::string::npos) kinds.push_back("currmove");
            else if (line.find(" score ") != std::string::npos) kinds.push_back("pv");
            else kinds.push_back(line);
        }
        return kinds;
    }
};

long long timeField(const std::string& line)
{
    // The match covers six characters, both spaces included, so the digits start at offset 6. A
    // line without the field gives -1, which fails the lower bounds below.
    const std::size_t at = line.find(" time ");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + 6);
}

TEST_F(SearchOutput, EventsWriteTheirLinesAtTheirThresholds)
{
    using Lines = std::vector<std::string>;
    // The rows sit on both sides of the limits: 499 and 500 ms for the current move, 249 and 250
    // ms for a repeated PV. On a status event the PV follows only while none has been sent: at 300
    // ms a count of 0 adds it, a count of 2 does not. The order of the expected kinds matters too.
    const struct {
        int event;
        std::int64_t elapsed;
        int pvLinesSent;
        Lines expected;
    } cases[] = {
        {ROOT_MOVE, 400, 1, {}},
        {ROOT_MOVE, 499, 0, {}},
        {ROOT_MOVE, 500, 1, {"currmove"}},
        {NEW_PV, 10, 0, {"pv"}},
        {NEW_PV, 5000, 3, {"pv"}},
        {SEARCH_STATUS, 100, 0, {"status"}},
        {SEARCH_STATUS, 249, 0, {"status"}},
        {SEARCH_STATUS, 300, 0, {"status", "pv"}},
        {SEARCH_STATUS, 300, 2, {"status"}},
        {SEARCH_STATUS, 500, 0, {"status", "currmove", "pv"}},
        {SEARCH_STATUS, 600, 1, {"status", "currmove"}},
        {PV_REFRESH, 249, 0, {}},
        {PV_REFRESH, 250, 1, {"pv"}},
        {99, 1000, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("event " + std::to_string(c.event) + " at " + std::to_string(c.elapsed) + " ms");
        // Poll and elapsed time are equal, so a row for 499 ms still reads 499 at the threshold,
        // however slowly the test runs.
        setTimes(c.elapsed, c.elapsed);
        thread.pvLinesSent = c.pvLinesSent;
        EXPECT_EQ(linesOf(c.event), c.expected);
        // Every PV line counts.
        int pvLines = 0;
        for (const std::string& kind : c.expected) pvLines += kind == "pv";
        EXPECT_EQ(thread.pvLinesSent, c.pvLinesSent + pvLines);
    }
}

TEST_F(SearchOutput, LinesReportTheTimeOfWritingNotOfThePoll)
{
    // 400 ms into the search, the clock not polled since its start: the
    // thresholds read the poll (so no PV line yet), the lines the clock.
    setTimes(400, 1);
    // With no PV line sent yet, only the early poll can hold the PV back.
    thread.pvLinesSent = 0;
    std::vector<std::string> texts;
    EXPECT_EQ(linesOf(SEARCH_STATUS, &texts), std::vector<std::string>{"status"});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GE(timeField(texts[0]), 400);
    // The 5000 ms of slack allow for a slow machine.
    EXPECT_LT(timeField(texts[0]), 400 + 5000);

    // linesOf appends to the vector, so the status line has to go first.
    texts.clear();
    EXPECT_EQ(linesOf(NEW_PV, &texts), std::vector<std::string>{"pv"});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GE(timeField(texts[0]), 400);
    EXPECT_LT(timeField(texts[0]), 400 + 5000);
}

TEST_F(SearchOutput, PvLineFormat)
{
    setTimes(0, 1);
    thread.nodeCount = 12345;
    thread.tablebaseHits = 7;
    std::vector<std::string> texts;
    linesOf(NEW_PV, &texts);
    ASSERT_EQ(texts.size(), 1u);
    // The time depends on the running clock, so it is read back from the line and put into the
    // expected text; all else must match exactly.
    const long long time = timeField(texts[0]);
    EXPECT_EQ(texts[0], "info depth 5 seldepth 7 time " + std::to_string(time) +
                            " nodes 12345 score cp 20 tbhits 7 pv e2e4 e7e5");
}

TEST_F(SearchOutput, EchoedTextCarriesNoControlCharacters)
{
    // Zero is left out because it would end the string.
    for (int byte = 1; byte < 256; ++byte) {
        char text[4] = {'a', char(byte), 'b', 0};
        maskControlCharacters(text);
        const bool control = byte < 32 || byte == 127;
        // Bytes from 128 up must pass unchanged; the cast keeps 200, say, from comparing as -56
        // where char is signed.
        EXPECT_EQ(static_cast<unsigned char>(text[1]), control ? '?' : byte) << byte;
        EXPECT_EQ(text[0], 'a');
        EXPECT_EQ(text[2], 'b');
    }
    // The buffer holds nothing but the terminator, which must stay as it is.
    char empty[1] = {0};
    maskControlCharacters(empty);
    EXPECT_EQ(empty[0], 0);
}

}  // namespace
