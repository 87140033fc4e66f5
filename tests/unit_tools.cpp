/*
 * Checks the text helpers, the growing string buffer and the two clocks, mostly with tables of
 * inputs and exact results. Trimming and wrapping edit their text in place, so those tests pass a
 * std::string copy. copyUntilAny and GrowString hand out heap memory that the test releases with
 * free. The clock tests depend on real sleeping and computing, so they compare against bounds
 * instead of exact values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/text_tools.h"
#include "board/time_tools.h"

namespace {

struct KeywordCase {
    const char* text;
    const char* keyword;
    int expectedOffset;  // -1: not found
};

TEST(TextTools, FindKeywordMatchesWholeWordsOnly)
{
    const KeywordCase cases[] = {
        {"go wtime 1000", "go", 0},
        {"go wtime 1000", "time", -1},  // part of wtime
        {"go wtime 1000", "wtime", 3},
        {"go wtime 1000", "1000", 9},  // at the end of the text
        {"xgo go", "go", 4},           // skips the embedded occurrence
        {"goXgo", "go", -1},
        {"gogo", "go", -1},
        {"go\tdepth\n", "depth", 3},  // tabs and newlines are white space
        {"", "go", -1},
        {"g", "go", -1},
        {"setoption name Hash value 32", "value", 20},
        {"setoption name Value Pawn", "value", -1},  // case-sensitive
        {"a \xe9go go", "go", 6},                    // a high byte before the word is not white space
        {"\xa0go", "go", -1},
    };
    for (const KeywordCase& c : cases) {
        const char* found = findKeyword(c.text, c.keyword);
        // A null result becomes -1, so found and missing keywords can be compared, and printed on
        // failure, as plain offsets.
        const int offset = found == nullptr ? -1 : static_cast<int>(found - c.text);
        EXPECT_EQ(offset, c.expectedOffset) << "text \"" << c.text << "\" keyword " << c.keyword;
    }
}

TEST(TextTools, TrimWhitespace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"   abcd efgh\n  ", "abcd efgh"},
        {"     ", ""},
        {"", ""},
        {"x", "x"},
        {"\t\r\n x \v\f", "x"},
        {"no-trim", "no-trim"},
        {"\xe9\xa0", "\xe9\xa0"},  // high bytes are not white space
    };
    for (const auto& [input, expected] : cases) {
        std::string buffer(input);
        trimWhitespace(buffer.data());
        // Compares as C strings because trimming moves the terminator inside the buffer while the
        // std::string keeps its old size.
        EXPECT_STREQ(buffer.c_str(), expected) << "input \"" << input << "\"";
    }
}

TEST(TextTools, CopyUntilAny)
{
    // The delimiters are a set of characters, not a substring: in \"1/2-1/2\" the slash at offset
    // 1 comes before the dash, so the copy is \"1\". With no delimiter in the text, or an empty
    // set, the whole text is copied.
    const struct {
        const char* text;
        const char* delimiters;
        const char* expected;
    } cases[] = {
        {"123456", "6", "12345"},
        {"123456", " ", "123456"},
        {"123456", "", "123456"},
        {"e2e4 e7e5", " \t", "e2e4"},
        {"", "x", ""},
        {"1/2-1/2", "-/", "1"},
    };
    for (const auto& c : cases) {
        char* copy = copyUntilAny(c.text, c.delimiters);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, c.expected) << "text \"" << c.text << "\"";
        free(copy);
    }
}

TEST(TextTools, WrapText)
{
    // Wrapping turns blanks into newlines and never splits a word, so a word longer than the width
    // gets a line of its own. A line may fill the width exactly: at width 5, \"aa bb\" stays
    // together and \"cc\" starts the next line. At width 0 or below the blank still becomes a
    // break.
    const struct {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"abcd efgh", 3, "abcd\nefgh"},
        {"abcd efgh", 4, "abcd\nefgh"},
        {"abcd efgh", 5, "abcd\nefgh"},
        {"abcd efgh", 9, "abcd efgh"},
        {"abcdefgh", 3, "abcdefgh"},
        {"aa bb cc dd ee", 5, "aa bb\ncc dd\nee"},
        {" abcdefgh", 3, "\nabcdefgh"},
        {"abcdefgh ij", 3, "abcdefgh\nij"},
        {"", 3, ""},
        {"a b", 0, "a\nb"},
        {"a b", -5, "a\nb"},  // a negative width must not read before the text
    };
    for (const auto& c : cases) {
        std::string buffer(c.text);
        wrapText(buffer.data(), c.width);
        EXPECT_EQ(buffer, c.expected) << "text \"" << c.text << "\" width " << c.width;
    }
}

TEST(TextTools, WrapTextKeepsEveryLineWithinWidthWhereWordsAllow)
{
    std::string text;
    // Words are 1 to 7 letters long, so from width 7 upwards each word fits on a line and the
    // limit can be demanded of every line.
    for (int i = 0; i < 200; ++i) {
        text += std::string(1 + i % 7, static_cast<char>('a' + i % 26));
        text += ' ';
    }
    for (int width = 7; width <= 40; ++width) {
        std::string buffer = text;
        wrapText(buffer.data(), width);
        size_t lineStart = 0;
        while (lineStart < buffer.size()) {
            size_t lineEnd = buffer.find('\n', lineStart);
            if (lineEnd == std::string::npos) {
                lineEnd = buffer.size();
            }
            EXPECT_LE(lineEnd - lineStart, static_cast<size_t>(width)) << "width " << width;
            // Steps over the newline; after the last line this passes the end of the buffer and
            // finishes the loop.
            lineStart = lineEnd + 1;
        }
        // Only blanks were changed, all of them to newlines or left alone.
        ASSERT_EQ(buffer.size(), text.size());
        // Wrapping must keep the length, which makes it valid to compare the two texts index by
        // index.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != ' ') {
                EXPECT_EQ(buffer[i], text[i]);
            }
        }
    }
}

TEST(GrowString, FormatsAndKeepsCapacity)
{
    GrowString g;
    ASSERT_EQ(initGrowString(&g), &g);
    // A new string is empty but already owns 256 bytes, so the short appends below fit without
    // growing.
    EXPECT_EQ(g.capacity, 256u);
    EXPECT_EQ(g.end, g.start);
    EXPECT_STREQ(g.start, "");
    appendToGrowString(&g, "test");
    appendFormatToGrowString(&g, " %d", 123);
    EXPECT_STREQ(g.start, "test 123");
    EXPECT_EQ(g.end - g.start, 8);
    // The end pointer rests on the terminator, which is where the next append begins.
    EXPECT_EQ(*g.end, '\0');
    EXPECT_EQ(g.capacity, 256u);
    free(g.start);
}

TEST(GrowString, FromRange)
{
    const char* text = "Pascal";
    GrowString g;
    // The last pointer is inclusive: text + 3 points at 'c', so four characters are copied. The
    // capacity is exactly those four and a terminator, so the append that follows has to grow the
    // buffer.
    initGrowStringFromRange(&g, text, text + 3);
    EXPECT_STREQ(g.start, "Pasc");
    EXPECT_EQ(g.capacity, 5u);
    EXPECT_EQ(g.end - g.start, 4);
    appendToGrowString(&g, "al and more text");
    EXPECT_STREQ(g.start, "Pascal and more text");
    free(g.start);

    // The leading 'x' gives the range a valid address just before its first character, since a
    // pointer before the start of an array is undefined.
    const char* previous = "xPascal";
    initGrowStringFromRange(&g, previous + 1, previous);  // last before first: empty
    EXPECT_STREQ(g.start, "");
    EXPECT_EQ(g.capacity, 1u);
    free(g.start);
}

TEST(GrowString, GrowsToTwiceWhatIsNeeded)
{
    GrowString g;
    initGrowString(&g);
    // 300 characters and a terminator need 301 bytes, more than the initial 256, and twice 301 is
    // 602.
    const std::string text(300, 'x');
    appendToGrowString(&g, text.c_str());
    EXPECT_EQ(g.capacity, 602u);
    EXPECT_EQ(std::string(g.start), text);
    EXPECT_EQ(g.end, g.start + 300);
    free(g.start);
}

TEST(GrowString, LongFormattedTextIsAppendedWhole)
{
    GrowString g;
    initGrowString(&g);
    std::string expected;
    // Each piece is 1003 or 1004 characters long, well over the initial capacity, so formatting
    // has to cope with output larger than the free space, again and again.
    const std::string word(1000, 'w');
    for (int i = 0; i < 50; ++i) {
        appendFormatToGrowString(&g, "%s-%d;", word.c_str(), i);
        expected += word + "-" + std::to_string(i) + ";";
    }
    EXPECT_EQ(std::string(g.start), expected);
    EXPECT_EQ(static_cast<size_t>(g.end - g.start), expected.size());
    // Strictly greater, because the terminator needs a byte as well.
    EXPECT_GT(g.capacity, expected.size());
    appendFormatToGrowString(&g, "%s", "");  // an empty result changes nothing
    EXPECT_EQ(static_cast<size_t>(g.end - g.start), expected.size());
    free(g.start);
}

TEST(TimeTools, WallClockIsSteadyAndInMilliseconds)
{
    const std::int64_t first = getTimeMillis();
    timespec pause{0, 30 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const std::int64_t second = getTimeMillis();
    // The lower bound allows 1 ms of slack. The upper one is loose for busy machines but still
    // catches a wrong unit: 30 ms counted in microseconds would be 30000.
    EXPECT_GE(second - first, 29);
    EXPECT_LT(second - first, 5000);
    std::int64_t previous = getTimeMillis();
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t now = getTimeMillis();
        // Equal readings are expected, as many calls fall within one millisecond; only a step
        // backwards fails.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(TimeTools, CpuClockCountsProcessorTimeNotSleep)
{
    const std::int64_t start = getCpuMillis();
    EXPECT_GE(start, 0);
    timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    // A wall clock would show at least 50 here.
    EXPECT_LT(getCpuMillis() - start, 40);  // sleeping uses no processor time

    // Busy for 80 ms of wall time: the one busy thread counts about as much
    // processor time, never more than the wall time (a loaded machine may
    // give it less).
    const std::int64_t busyStart = getCpuMillis();
    const std::int64_t wallStart = getTimeMillis();
    // Being volatile, the sink keeps the compiler from removing the loop that burns the processor
    // time.
    volatile std::uint64_t sink = 0;
    while (getTimeMillis() - wallStart < 80) {
        for (int i = 0; i < 10000; ++i) {
            sink = sink + static_cast<std::uint64_t>(i);
        }
    }
    // The processor clock is read first at both ends, and the 15 ms of tolerance below covers the
    // small offset between the two intervals and coarse clock steps.
    const std::int64_t busy = getCpuMillis() - busyStart;
    const std::int64_t wall = getTimeMillis() - wallStart;
    EXPECT_GE(busy, 15);
    EXPECT_LE(busy, wall + 15);
}

}  // namespace
