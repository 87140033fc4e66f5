#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "process_runner.h"
#include "test_directory_fixture.h"

namespace {

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text = "corvina";
    for (const std::string& a : arguments) {
        text += " " + a;
    }
    return text;
}

// Input without commands gets no answer, except perhaps "info string" notes
// (for example about an over-long line).
bool holdsOnlyInfoStrings(const std::string& out)
{
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("info string ", 0) != 0) {
            return false;
        }
    }
    return out.empty() || out.back() == '\n';
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Input that holds no protocol command: plain words, blank lines and one line
// far longer than any line buffer, in all several times the size of a pipe.
std::string harmlessInput()
{
    std::string input;
    input += std::string(20000, 'x') + "\n";
    input += "\n   \n\t\n";
    while (input.size() < 300000) {
        input += "hello world, this is no command 1234567890\n";
    }
    input += "no line feed at the end";
    return input;
}

class StartupTest : public TestDirectoryFixture {
protected:
    ProcessResult run(const std::vector<std::string>& arguments, const std::string& input, bool closeInput)
    {
        ProcessOptions options;
        options.arguments = arguments;
        options.input = input;
        options.closeInput = closeInput;
        options.workingDirectory = directory;
        return runProcess(CORVINA_BINARY, options);
    }

    std::string logPath() const { return directory + "/corvina.log"; }
};

// Arguments that leave the engine in protocol mode: it reads standard input to
// its end, prints nothing that is not a protocol line and exits 0.
TEST_F(StartupTest, ProtocolModeReadsInputToItsEnd)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-d"},
        {"-t"},  // value flag without a value
        {"-e"},
        {"-M"},  // flags are case-sensitive
        {"--m"},
        {"-b", "games.pgn"},  // the book build alone does not leave protocol mode
        {"unknown", "arguments"},
    };
    const std::string input = harmlessInput();
    for (const auto& arguments : cases) {
        const ProcessResult r = run(arguments, input, true);
        const std::string where = joined(arguments);
        ASSERT_TRUE(r.started) << where;
        EXPECT_FALSE(r.timedOut) << where;
        EXPECT_TRUE(r.inputAccepted) << where << ": stopped before the end of its input";
        EXPECT_EQ(r.signal, 0) << where;
        EXPECT_EQ(r.exitCode, 0) << where;
        EXPECT_TRUE(holdsOnlyInfoStrings(r.out)) << where << " printed: " << r.out.substr(0, 2000);
    }
}

TEST_F(StartupTest, EmptyInputEndsProtocolMode)
{
    const ProcessResult r = run({}, "", true);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(StartupTest, LogIsEmptiedAtStart)
{
    {
        std::ofstream stale(logPath());
        stale << "STALE LINE FROM AN EARLIER RUN\n";
    }
    const ProcessResult r = run({}, "", true);
    EXPECT_EQ(r.exitCode, 0);
    struct stat info {};
    ASSERT_EQ(stat(logPath().c_str(), &info), 0) << "the log is created at start";
    EXPECT_EQ(readTextFile(logPath()).find("STALE"), std::string::npos);

    // It is created where there was none, too.
    ASSERT_EQ(remove(logPath().c_str()), 0);
    run({"-m"}, "", true);
    EXPECT_EQ(stat(logPath().c_str(), &info), 0);
}

TEST_F(StartupTest, UnwritableLogKeepsStandardOutputClean)
{
    ASSERT_EQ(mkdir(logPath().c_str(), 0755), 0);  // the log cannot be opened as a file
    const ProcessResult r = run({}, "some words\n", true);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(holdsOnlyInfoStrings(r.out)) << r.out;
}

// "-m" and "-t" leave protocol mode: the engine never waits for its input, runs
// the batch modes and ends, either with "Main thread terminated." and status 0
// or with the failure status 255 and without that line. The test directory
// holds no "moduletest.pgn", so the self-tests fail there.
TEST_F(StartupTest, BatchModesDoNotReadInput)
{
    struct BatchCase {
        std::vector<std::string> arguments;
        int exitCode;
        const char* lastText;  // the end of the output
    };
    const BatchCase cases[] = {
        {{"-m"}, 255, "\n##### Moduletest failed! #####\n"},
        {{"-m", "-d"}, 255, "\n##### Moduletest failed! #####\n"},
        {{"-t", "missing.pgn"}, 255, ""},  // nothing printed
        {{"-t", "-m"}, 255, ""},           // "-m" is the test file's name
        {{"-t", "missing.pgn", "-b", "games.pgn"}, 255, ""},
        {{"-b", "games.pgn", "-m"}, 255, "\n##### Moduletest failed! #####\n"},
        {{"-t", "empty.pgn"},
         0,
         "\nTestsuite 'empty.pgn': 0/0 solved, 0 nodes\nNot solved: \nMain thread terminated.\n"},
    };
    {
        std::ofstream empty(directory + "/empty.pgn");
    }
    for (const BatchCase& c : cases) {
        const ProcessResult r = run(c.arguments, "", false);
        const std::string where = joined(c.arguments);
        ASSERT_TRUE(r.started) << where;
        ASSERT_FALSE(r.timedOut) << where << ": waited for standard input";
        EXPECT_EQ(r.signal, 0) << where;
        EXPECT_EQ(r.exitCode, c.exitCode) << where;
        if (c.exitCode != 0) {
            EXPECT_EQ(r.out.find("Main thread terminated."), std::string::npos) << where;
        }
        if (c.lastText[0] == '\0') {
            EXPECT_EQ(r.out, "") << where;
        } else {
            EXPECT_TRUE(endsWith(r.out, c.lastText)) << where << " printed: " << r.out;
        }
    }
}

}  // namespace
