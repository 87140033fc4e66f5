/*
 * Checks where console messages, log text and protocol lines end up in batch and protocol mode,
 * and that the output lock excludes other threads. The log tests set commandLineOptions.uciMode,
 * capture both standard streams around the calls, then compare the captured text and the log file
 * with exact strings. The mode is global and the log is found through the working directory, so
 * the fixture saves both before a test and puts them back after it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "board/output.h"
#include "frontend/command_line.h"

namespace {

// Runs each test in a fresh working directory, where the log lands.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(previousDirectory, sizeof previousDirectory), nullptr);
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/corvina-io-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_EQ(chdir(directory.c_str()), 0);
        savedOptions = commandLineOptions;
    }

    void TearDown() override
    {
        commandLineOptions = savedOptions;
        // Leaves the directory before deleting it, so the next test starts from one that still
        // exists.
        EXPECT_EQ(chdir(previousDirectory), 0);
        const std::string remove = "rm -rf '" + directory + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
    }

    static bool logExists() { return access(LOG_FILE_NAME, F_OK) == 0; }

    // A missing log and an empty one both read as "", so a test that cares about the difference
    // must also ask logExists.
    static std::string readLog()
    {
        std::ifstream in(LOG_FILE_NAME, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void captureBoth()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }

    static void finishCapture(std::string* out, std::string* err)
    {
        fflush(stdout);
        fflush(stderr);
        *out = testing::internal::GetCapturedStdout();
        *err = testing::internal::GetCapturedStderr();
    }

    // Standard output and standard error while the writes run in the mode.
    using Streams = std::pair<std::string, std::string>;
    // The mode stays set after the call; TearDown restores it.
    template <class Writes> static Streams captureIn(int uciMode, Writes writes)
    {
        commandLineOptions.uciMode = uciMode;
        Streams streams;
        captureBoth();
        writes();
        finishCapture(&streams.first, &streams.second);
        return streams;
    }

    char previousDirectory[PATH_MAX];
    std::string directory;
    CommandLineOptions savedOptions{};
};

TEST_F(LogTest, BatchModePrintsAndLogsOnlyWhatLogLineCarries)
{
    const Streams streams = captureIn(0, [] {
        printOut("console %d\n", 1);
        EXPECT_FALSE(logExists());  // printOut leaves the log alone outside protocol mode
        // logLine adds no line feed of its own: these two calls join into the single line "record
        // two".
        logLine("record %s", "two");
        logLine("\n");
    });
    EXPECT_EQ(streams, Streams("console 1\nrecord two\n", ""));
    EXPECT_EQ(readLog(), "record two\n");
}

TEST_F(LogTest, ProtocolModeKeepsMessagesOffStandardOutput)
{
    const Streams streams = captureIn(1, [] {
        printOut("first %d\n", 1);
        logLine("second %s\n", "line");
        printOut("third");
    });
    EXPECT_EQ(streams, Streams("", ""));
    EXPECT_EQ(readLog(), "first 1\nsecond line\nthird");
}

TEST_F(LogTest, UnwritableLogIsReported)
{
    ASSERT_EQ(mkdir(LOG_FILE_NAME, 0755), 0);  // a directory cannot be opened for appending
    std::string out, err;

    // Protocol mode: standard output carries protocol lines only, so the report
    // goes to standard error.
    commandLineOptions.uciMode = 1;
    captureBoth();
    printOut("lost\n");
    logLine("lost too\n");
    finishCapture(&out, &err);
    EXPECT_EQ(out, "");
    // Each of the two failed calls reports once, and the report ends without a line feed, so the
    // texts run together.
    EXPECT_EQ(err, "Could not open file 'corvina.log'.Could not open file 'corvina.log'.");

    commandLineOptions.uciMode = 0;
    captureBoth();
    logLine("shown\n");
    finishCapture(&out, &err);
    // The message still reaches the console, ahead of the report.
    EXPECT_EQ(out, "shown\nCould not open file 'corvina.log'.");
    EXPECT_EQ(err, "");
}

TEST_F(LogTest, LongMessagesAreWrittenWhole)
{
    const std::string longText(5000, 'n');
    commandLineOptions.uciMode = 0;
    std::string out, err;
    captureBoth();
    // One call yields 5000 + 1 + 5000 + 1 = 10002 characters, so a cut at a smaller buffer would
    // show.
    logLine("%s|%s\n", longText.c_str(), longText.c_str());
    finishCapture(&out, &err);
    const std::string expected = longText + "|" + longText + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(readLog(), expected);

    commandLineOptions.uciMode = 1;
    captureBoth();
    // Unlike logLine, sendUciLine ends the line itself.
    sendUciLine("info string %s", longText.c_str());
    sendUciLine("readyok");
    finishCapture(&out, &err);
    EXPECT_EQ(out, "info string " + longText + "\nreadyok\n");
    EXPECT_EQ(readLog(), expected);  // protocol lines are never logged
}

TEST_F(LogTest, InitializeOutputEmptiesTheLogAndFillsTheLetterTables)
{
    {
        // The inner scope closes the stream, so the old text is in the file before
        // initializeOutput runs.
        std::ofstream old(LOG_FILE_NAME);
        old << "left over from the last run\n";
    }
    initializeOutput();
    ASSERT_TRUE(logExists());
    EXPECT_EQ(readLog(), "");

    // Both literals are indexed by code, embedded zeros included: code 6 expects 'R' in both
    // tables, code 7 expects zero here and 'r' in symbols.
    const char* letters = "\0\0\0\0K\0R\0N\0B\0P\0Q\0";
    const char* symbols = "*\0\0\0KkRrNnBbPpQq";
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(pieceLetters[code], letters[code]) << "code " << code;
        EXPECT_EQ(boardSymbols[code], symbols[code]) << "code " << code;
    }
}

TEST(OutputLock, SerialisesWriters)
{
    // The probe needs a second thread, since the holder trying its own lock would prove nothing.
    // It unlocks after success, leaving the mutex as found.
    auto tryFromAnotherThread = [] {
        bool locked = false;
        std::thread other([&locked] {
            locked = outputMutex.try_lock();
            if (locked) {
                outputMutex.unlock();
            }
        });
        other.join();
        return locked;
    };
    lockOutput();
    EXPECT_FALSE(tryFromAnotherThread());
    unlockOutput();
    EXPECT_TRUE(tryFromAnotherThread());
}

}  // namespace
