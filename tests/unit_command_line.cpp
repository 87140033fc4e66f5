/*
 * Checks what parseCommandLine writes into a CommandLineOptions record for a given argument list.
 * A table pairs argument lists with the expected value of each field, and one loop parses and
 * compares every row. Two further tests cover what the table does not: that the text fields alias
 * the argument array, and how an argument list of one entry or none is handled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/command_line.h"

namespace {

// One row of the table. A null text pointer means the field must come out null, as when its flag
// is absent or has no value after it.
struct CommandLineCase {
    std::vector<const char*> arguments;  // after the program name
    int moduleTest;
    int uciMode;
    int evalOnly;
    const char* testFile;
    const char* bookFile;
    const char* tablebasePath;
};

// Rebuilds the command line for failure messages, so a failing row can be told from the others in
// the shared loop.
std::string describe(const std::vector<const char*>& arguments)
{
    std::string text = "corvina";
    for (const char* a : arguments) {
        text += ' ';
        text += a;
    }
    return text;
}

// The fatal ASSERT_NE leaves only this helper, so a null result never reaches the string
// comparison and the caller still checks its remaining fields.
void expectText(const char* actual, const char* expected, const std::string& where)
{
    if (expected == nullptr) {
        EXPECT_EQ(actual, nullptr) << where;
    } else {
        ASSERT_NE(actual, nullptr) << where;
        EXPECT_STREQ(actual, expected) << where;
    }
}

TEST(CommandLine, Cases)
{
    // In these rows uciMode is 1 unless -m or a -t with a value takes effect. With "-t -m", -t
    // consumes "-m" as its file name, so moduleTest stays 0 while uciMode still drops to 0.
    const CommandLineCase cases[] = {
        {{}, 0, 1, 0, nullptr, nullptr, nullptr},
        {{"-d"}, 0, 1, 1, nullptr, nullptr, nullptr},
        {{"-m"}, 1, 0, 0, nullptr, nullptr, nullptr},
        {{"-t"}, 0, 1, 0, nullptr, nullptr, nullptr},  // value flag last: ignored
        {{"-e"}, 0, 1, 0, nullptr, nullptr, nullptr},
        {{"-b"}, 0, 1, 0, nullptr, nullptr, nullptr},
        {{"-t", "suite.pgn"}, 0, 0, 0, "suite.pgn", nullptr, nullptr},
        {{"-t", "-m"}, 0, 0, 0, "-m", nullptr, nullptr},  // the value is never a flag
        {{"-t", "suite.pgn", "-m"}, 1, 0, 0, "suite.pgn", nullptr, nullptr},
        {{"-M", "--m", "-T", "x", "m", "-mm", ""}, 0, 1, 0, nullptr, nullptr, nullptr},
        {{"-b", "games.pgn"}, 0, 1, 0, nullptr, "games.pgn", nullptr},  // -b alone stays in protocol mode
        {{"-b", "games.pgn", "-m"}, 1, 0, 0, nullptr, "games.pgn", nullptr},
        {{"-b", "games.pgn", "-t", "s.pgn"}, 0, 0, 0, "s.pgn", "games.pgn", nullptr},
        {{"-e", "/tb1;/tb2"}, 0, 1, 0, nullptr, nullptr, "/tb1;/tb2"},
        {{"-e", "-t"}, 0, 1, 0, nullptr, nullptr, "-t"},
        {{"-t", "a.pgn", "-t", "b.pgn"}, 0, 0, 0, "b.pgn", nullptr, nullptr},  // last value wins
        {{"-e", "a", "-e", "b", "-d", "-d"}, 0, 1, 1, nullptr, nullptr, "b"},
        {{"-m", "-d", "-t", "s.pgn", "-e", "tb", "-b", "g.pgn"}, 1, 0, 1, "s.pgn", "g.pgn", "tb"},
        {{"-t", "s.pgn", "-e"}, 0, 0, 0, "s.pgn", nullptr, nullptr},
    };
    for (const CommandLineCase& c : cases) {
        std::vector<const char*> argv{"corvina"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const std::string where = describe(c.arguments);

        // No row expects 7 or "stale", so a field the parser leaves untouched fails the
        // comparison.
        CommandLineOptions options{7, 7, 7, "stale", "stale", "stale"};  // all of it is reset
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), &options);
        EXPECT_EQ(options.moduleTest, c.moduleTest) << where;
        EXPECT_EQ(options.uciMode, c.uciMode) << where;
        EXPECT_EQ(options.evalOnly, c.evalOnly) << where;
        expectText(options.testFile, c.testFile, where);
        expectText(options.bookFile, c.bookFile, where);
        expectText(options.tablebasePath, c.tablebasePath, where);
    }
}

TEST(CommandLine, TextsPointAtTheArguments)
{
    const char* argv[] = {"corvina", "-t", "suite.pgn", "-e", "tb", "-b", "g.pgn"};
    CommandLineOptions options{};
    parseCommandLine(7, argv, &options);
    // EXPECT_EQ on char pointers compares addresses, not characters: the record borrows the
    // caller's strings, which must outlive it.
    EXPECT_EQ(options.testFile, argv[2]);
    EXPECT_EQ(options.tablebasePath, argv[4]);
    EXPECT_EQ(options.bookFile, argv[6]);
}

TEST(CommandLine, ProgramNameIsExaminedToo)
{
    // The walk starts at the program name; a program called "-m" is in batch mode.
    const char* argv[] = {"-m"};
    CommandLineOptions options{};
    parseCommandLine(1, argv, &options);
    EXPECT_EQ(options.moduleTest, 1);
    EXPECT_EQ(options.uciMode, 0);

    // No arguments at all (argc 0) is the initial record.
    parseCommandLine(0, argv, &options);
    // The record still held 1 and 0 from the previous call, so these values show that parsing
    // resets it even with nothing to walk.
    EXPECT_EQ(options.moduleTest, 0);
    EXPECT_EQ(options.uciMode, 1);
}

}  // namespace
