#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/pgn_file.h"
#include "pgn_test_support.h"

namespace {

using pgn_test::lineText;

struct PgnFileTest : ::testing::Test {
    static void SetUpTestSuite() { initializeProgramForTests(); }
    void SetUp() override
    {
        char pattern[] = "/tmp/corvina-pgn-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        commandLineOptions.uciMode = 0;
    }
    void TearDown() override
    {
        for (const std::string& path : written) unlink(path.c_str());
        rmdir(directory.c_str());
    }

    std::string writeFile(const std::string& content)
    {
        const std::string path = directory + "/" + std::to_string(written.size()) + ".pgn";
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        written.push_back(path);
        return path;
    }

    // The game start offsets of a file.
    std::vector<PgnOffset> offsetsOf(const std::string& content)
    {
        PgnFile file;
        EXPECT_EQ(openPgnFile(&file, writeFile(content).c_str()), 0);
        std::vector<PgnOffset> offsets(file.gameOffsets, file.gameOffsets + file.gameCount);
        EXPECT_EQ(file.gameOffsets[file.gameCount], PgnOffset(content.size()) + 1);
        EXPECT_LT(file.gameCount, file.capacity);
        closePgnFile(&file);
        return offsets;
    }

    std::string directory;
    std::vector<std::string> written;
};

using Offsets = std::vector<PgnOffset>;

TEST_F(PgnFileTest, ScannerFindsGameStarts)
{
    EXPECT_EQ(offsetsOf(""), Offsets{});
    EXPECT_EQ(offsetsOf("[Event \"a\"]\n\n1. e4 *\n"), Offsets{0});
    EXPECT_EQ(offsetsOf("\n\n\n[Event \"a\"]\n\n1. e4 *\n"), Offsets{3});
    // Games after one, and after several, empty lines; blanks and CRs on them.
    const std::string several = "[A \"a\"]\n\n1. e4 *\n\n[B \"b\"]\n\n1. d4 *\n\n\n\n[C \"c\"]\n\n*\n \r\n[D \"d\"]\n";
    EXPECT_EQ(offsetsOf(several), (Offsets{0, PgnOffset(several.find("[B")), PgnOffset(several.find("[C")),
                                           PgnOffset(several.find("[D"))}));
    // CR LF line ends.
    const std::string crlf = "[A \"a\"]\r\n\r\n1. e4 *\r\n\r\n[B \"b\"]\r\n";
    EXPECT_EQ(offsetsOf(crlf), (Offsets{0, PgnOffset(crlf.find("[B"))}));
    // A '[' in a comment after an empty line, or at a line start after a
    // line with text, starts no game; a tab is text.
    EXPECT_EQ(offsetsOf("[A \"a\"]\n\n1. e4 {\n\n[not a tag]} e5\n[not a game]\n\t\n[X]\n"), Offsets{0});
    // A byte order mark before the first game.
    EXPECT_EQ(offsetsOf("\xEF\xBB\xBF[Event \"bom\"]\n\n1. e4 *\n"), Offsets{3});
}

TEST_F(PgnFileTest, ScannerStates)
{
    PgnFile file{};
    const auto scan = [&file](int state, const std::string& bytes) {
        return scanPgnChunk(&file, state, bytes.data(), bytes.size(), 0);
    };
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "\n"), PGN_SCAN_LINE_START);
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "\n \r\n"), PGN_SCAN_BLANK_LINE);
    EXPECT_EQ(scan(PGN_SCAN_BLANK_LINE, "\n\n"), PGN_SCAN_BLANK_LINE);
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "{ a {"), PGN_SCAN_COMMENT + 1);
    // An ordinary byte one level deep leaves the comment.
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "{ a { b"), PGN_SCAN_TEXT);
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "{ a { b } c }"), PGN_SCAN_TEXT);
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "{ a {}"), PGN_SCAN_COMMENT);
    EXPECT_EQ(scan(PGN_SCAN_COMMENT, "\n\n[x"), PGN_SCAN_COMMENT);
    // A lone CR ends a line; CRs before an LF are part of its line end.
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "\r\n"), PGN_SCAN_LINE_START);
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "\r\r\n"), PGN_SCAN_LINE_START);
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "\r\r\r\n"), PGN_SCAN_LINE_START);
    EXPECT_EQ(scan(PGN_SCAN_TEXT, "\r\r\n\r\n"), PGN_SCAN_BLANK_LINE);
    EXPECT_EQ(scan(scan(PGN_SCAN_TEXT, "\r"), "\n"), PGN_SCAN_LINE_START);
    EXPECT_EQ(file.gameCount, 0);
}

// Fixtures for the rules beyond the empty line: games named by their Event
// tag, and the games that the index must find.
struct JoinCase {
    std::string content;
    std::vector<std::string> games;
};

std::string namedGame(const std::string& name, const std::string& moves, const std::string& lineEnd = "\n")
{
    return "[Event \"" + name + "\"]" + lineEnd + "[Result \"*\"]" + lineEnd + lineEnd + moves + lineEnd;
}

const std::vector<JoinCase>& joinCases()
{
    static const std::vector<JoinCase> cases = {
        // Files joined with cat: the next game follows the result's line at once.
        {namedGame("A", "1. e4 e5 1-0") + namedGame("B", "1. d4 0-1") + namedGame("C", "1. c4 1/2-1/2") +
             namedGame("D", "1. f4 *"),
         {"A", "B", "C", "D"}},
        {namedGame("A", "1. e4 e5 1-0", "\r\n") + namedGame("B", "1. d4 *", "\r\n"), {"A", "B"}},
        // A byte order mark at the start of each joined file; blanks before the '['.
        {"\xEF\xBB\xBF" + namedGame("A", "1. e4 1-0") + "\xEF\xBB\xBF" + namedGame("B", "1. d4 *") + "  " +
             namedGame("C", "1. c4 *"),
         {"A", "B", "C"}},
        // A comment, an escape line or a ';' comment after the result.
        {namedGame("A", "1. e4 1-0 {end}\n% note\n1-0 ; done") + namedGame("B", "*"), {"A", "B"}},
        {namedGame("A", "1. e4 e5\n1-0") + "\n% { an escape line after the empty line\n" + namedGame("B", "*"),
         {"A", "B"}},
        // A result inside a variation, a comment, a ';' comment, an escape line
        // or a tag value ends no game: a '[' line that is no tag line starts
        // none after it. A tag line after movetext starts one, result or not.
        {namedGame("A", "1. e4 (1. d4 1-0) (1. c4 {1-0} 1... e5 ; 1-0\n% 1-0\n)") + "[Event B]\n" +
             namedGame("B", "1. d4"),
         {"A"}},
        {namedGame("A", "1. e4 (1. d4 1-0) (1. c4 {1-0} 1... e5 ; 1-0\n% 1-0\n)") + namedGame("B", "1. d4"),
         {"A", "B"}},
        {"[Event \"A\"]\n[Round \"won 1-0 \"]\n[Annotator \"1/2-1/2\" ]\n[Site \"*\"]\n\n1. e4 *\n\n", {"A"}},
        // Escape lines and ';' comments hide no game behind a '{' they hold.
        {namedGame("A", "1. e4\n%{ not a comment\ne5 ; {nor this\n2. Nf3 *") + "\n" + namedGame("B", "1. d4 *") +
             "\n% {\n" + namedGame("C", "1. c4 *"),
         {"A", "B", "C"}},
        {"%{\r\n" + namedGame("A", "*", "\r\n") + "\r\n%\r\n" + namedGame("B", "*", "\r\n"), {"A", "B"}},
        // A brace in a tag value opens no comment (a quote in it may be escaped).
        {"[Event \"A {\"]\n[Site \"a \\\" b\"]\n[Result \"*\"]\n\n1. e4 *\n\n" + namedGame("B", "1. d4 *"),
         {"A {", "B"}},
        // An escape line between tags splits no game; a '%' after a blank is
        // no escape, so its '{' opens a comment, as the reader reads it.
        {"[Event \"A\"]\n%x\n[Site \"s\"]\n\n1. e4 *\n\n" + namedGame("B", "1. e4 %{\n") + "\n" + namedGame("C", "*"),
         {"A", "B"}},
        // Text before the first game's tags: a comment, a ';' comment, a NAG, a variation.
        {"{Suite, version 2}\n" + namedGame("A", "1. e4 *") + "\n" + namedGame("B", "1. d4 *"), {"A", "B"}},
        {"; a suite\n" + namedGame("A", "*") + "$1\n" + namedGame("B", "*") + "(1. e4 e5)\n" + namedGame("C", "*"),
         {"A", "B", "C"}},
        // A game without a result, the next game's tags at once, in each
        // kind of line end; a tag line after a line of tags starts none.
        {namedGame("A", "1. e4 e5") + namedGame("B", "1. d4\n2. c4") + namedGame("C", "*"), {"A", "B", "C"}},
        {namedGame("A", "1. e4 e5", "\r\n") + namedGame("B", "1. d4", "\r\n") + "\r\n", {"A", "B"}},
        {namedGame("A", "1. e4 e5", "\r") + namedGame("B", "1. d4", "\r") + "\r", {"A", "B"}},
        // Classic Mac line ends: two CRs make an empty line, but CRs before
        // an LF belong to its line end (CR CR LF): no tag starts a game of its own.
        {namedGame("A", "1. e4 e5 1-0", "\r") + "\r" + namedGame("B", "1. d4 *", "\r\r\n") + "\r\r\n" +
             "[Event \"C\"]\r\r\r\n[Site \"s\"]\r\r\n\r\r\n1. e4\r\r[Event \"The \"Big\" Open\"]\r[Site \"s\"]\r\r*\r",
         {"A", "B", "C", "The \"Big\" Open"}},
        // Tag lines are '[' name "value" ']' and nothing more, a ';' comment
        // aside, several on a line or blanks and tabs before them; a '['
        // line that is no tag line starts no game, nor does the tag line after it.
        {namedGame("A", "1. e4") + "[Event \"B\"] [Site \"b\"]\n\t[Round \"1\"]  ; first\n\n1. d4\n" +
             " [Event \"C\"]\n*\n[Event \"D\"] ; tags end\n*\n",
         {"A", "B", "C", "D"}},
        {namedGame("A", "1. e4") + "[%clk 0:01:00]\ne5\n[Event C]\ne5\n[Event \"E\"] 2. Nf3\ne5\n[Event \"F\ne5\n" +
             "[1. \"G\"]\ne5\n[\"H\"]\ne5\n[Event \"D\"]]\ne5\n[Event \"C\" {\ne5\n[Event \"I\"] {\"\n*\n",
         {"A"}},
        // A broken tag line still belongs to the tag section: the tags after
        // it split no game.
        {"[Event \"The \"Big\" Open\"]\n[Site \"s\"]\n\n1. e4\n" + namedGame("B", "1. d4"), {"The \"Big\" Open", "B"}},
        // A quote or brace in a value, a tag the file ends in.
        {namedGame("A", "1. e4") + "[Event \"B\"]\n[Site \"a \\\" ] {\"]\n1. d4\n[Event \"C\"]", {"A", "B", "C"}},
    };
    return cases;
}

TEST_F(PgnFileTest, GamesAfterAResultLineEscapeLinesAndSemicolonComments)
{
    for (const JoinCase& c : joinCases()) {
        Offsets expected;
        for (const std::string& name : c.games) {
            expected.push_back(PgnOffset(c.content.find("[Event \"" + name + "\"]")));
        }
        EXPECT_EQ(offsetsOf(c.content), expected) << c.content;
    }
}

// The state between chunks carries every rule: one byte at a time gives the
// index of one scan.
TEST_F(PgnFileTest, EveryChunkBorderKeepsTheState)
{
    std::string all;
    std::size_t games = 0;
    for (const JoinCase& c : joinCases()) {
        all += c.content + "\n";
        games += c.games.size();
    }
    const auto indexOf = [&all](std::size_t chunk) {
        PgnFile file{};
        file.gameOffsets = static_cast<PgnOffset*>(malloc(PGN_INDEX_STEP * sizeof(PgnOffset)));
        file.capacity = PGN_INDEX_STEP;
        int state = PGN_SCAN_BLANK_LINE;
        for (std::size_t at = 0; at < all.size(); at += chunk) {
            state = scanPgnChunk(&file, state, all.data() + at, std::min(chunk, all.size() - at), PgnOffset(at));
        }
        const Offsets offsets(file.gameOffsets, file.gameOffsets + file.gameCount);
        free(file.gameOffsets);
        return offsets;
    };
    const Offsets whole = indexOf(all.size());
    EXPECT_EQ(whole.size(), games);
    EXPECT_EQ(indexOf(1), whole);
    EXPECT_EQ(indexOf(2), whole);
    EXPECT_EQ(indexOf(7), whole);
}

// The index of a file read in 8192-byte chunks equals one scan of all its
// bytes, wherever the chunk borders fall.
TEST_F(PgnFileTest, ChunkBordersChangeNothing)
{
    for (int shift = 0; shift < 40; shift += 3) {
        std::string content(PGN_CHUNK_SIZE - 20 + shift, 'x');
        content[0] = '\n';
        for (int game = 0; game < 8; ++game) {
            content += "\n\n[Event \"g\"]\n\n1. e4 {a comment\n\n[with a bracket]} e5 *";
            content += std::string(PGN_CHUNK_SIZE / 3 + game, ' ');
        }
        PgnFile whole;
        whole.gameOffsets = static_cast<PgnOffset*>(malloc(PGN_INDEX_STEP * sizeof(PgnOffset)));
        whole.capacity = PGN_INDEX_STEP;
        whole.gameCount = 0;
        scanPgnChunk(&whole, PGN_SCAN_BLANK_LINE, content.data(), content.size(), 0);
        const Offsets expected(whole.gameOffsets, whole.gameOffsets + whole.gameCount);
        free(whole.gameOffsets);
        EXPECT_EQ(expected.size(), 8u);
        EXPECT_EQ(offsetsOf(content), expected) << shift;
    }
}

TEST_F(PgnFileTest, IndexGrowsPastItsFirstAllocation)
{
    std::string content;
    constexpr int GAMES = 3000;
    for (int i = 0; i < GAMES; ++i) content += "[Round \"" + std::to_string(i + 1) + "\"]\n\n1. e4 *\n\n";
    PgnFile file;
    ASSERT_EQ(openPgnFile(&file, writeFile(content).c_str()), 0);
    ASSERT_EQ(file.gameCount, GAMES);
    EXPECT_EQ(file.capacity, 3 * PGN_INDEX_STEP);
    for (int i = 1; i <= GAMES; ++i) EXPECT_LT(file.gameOffsets[i - 1], file.gameOffsets[i]);
    for (int n : {1, 1024, 1025, 2047, 3000}) {
        pgn_test::GamePtr game(readPgnGame(&file, n));
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(std::string(game->Round), std::to_string(n));
        EXPECT_EQ(lineText(game->firstMove), "e2e4");
    }
    closePgnFile(&file);
    EXPECT_EQ(file.gameOffsets, nullptr);
    EXPECT_EQ(file.stream, nullptr);
    EXPECT_EQ(file.gameCount, 0);
}

TEST_F(PgnFileTest, GamesAreReadByNumber)
{
    const std::string content =
        "\xEF\xBB\xBF[Event \"one\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n\n"
        "[Event \"two\"]\r\n\r\n1. d4 d5 *\r\n\r\n\r\n"
        "[Event \"no moves\"]\n\n"
        "[Event \"truncated\"]\n[Site \"cut";
    PgnFile file;
    ASSERT_EQ(openPgnFile(&file, writeFile(content).c_str()), 0);
    ASSERT_EQ(file.gameCount, 4);
    EXPECT_EQ(readPgnGameText(&file, 0), nullptr);
    EXPECT_EQ(readPgnGameText(&file, 5), nullptr);
    EXPECT_EQ(readPgnGame(&file, -1), nullptr);
    EXPECT_EQ(pgn_test::ownedText(readPgnGameText(&file, 2)), "[Event \"two\"]\r\n\r\n1. d4 d5 *");
    // In any order, and again.
    for (int n : {4, 1, 3, 2, 1}) {
        pgn_test::GamePtr game(readPgnGame(&file, n));
        ASSERT_NE(game, nullptr) << n;
        switch (n) {
        case 1:
            EXPECT_STREQ(game->Event, "one");
            EXPECT_STREQ(game->Result, "1-0");
            EXPECT_EQ(lineText(game->firstMove), "e2e4 e7e5 d1h5 b8c6 f1c4 g8f6 h5f7");
            break;
        case 2: EXPECT_EQ(lineText(game->firstMove), "d2d4 d7d5"); break;
        case 3:
            EXPECT_STREQ(game->Event, "no moves");
            EXPECT_EQ(game->firstMove, nullptr);
            break;
        case 4:
            // The file ends inside a tag, without a line feed.
            EXPECT_STREQ(game->Event, "truncated");
            EXPECT_STREQ(game->Site, "");
            EXPECT_EQ(game->firstMove, nullptr);
            break;
        }
    }
    closePgnFile(&file);
}

TEST_F(PgnFileTest, OpenFailures)
{
    PgnFile file;
    EXPECT_EQ(openPgnFile(&file, (directory + "/missing.pgn").c_str()), -1);
    // Nothing is left open or allocated; closing again is harmless.
    EXPECT_EQ(file.stream, nullptr);
    EXPECT_EQ(file.gameOffsets, nullptr);
    closePgnFile(&file);
    // A directory opens but has no bytes to give.
    if (openPgnFile(&file, directory.c_str()) == 0) {
        EXPECT_EQ(file.gameCount, 0);
        EXPECT_EQ(readPgnGame(&file, 1), nullptr);
        closePgnFile(&file);
    }
}

// A sparse file with one game at its start and one beyond the first 2 GiB
// (beyond 4 GiB where the whole file is not scanned): 64-bit offsets in both builds.
TEST_F(PgnFileTest, OffsetsBeyondTwoGigabytes)
{
    const std::string path = writeFile("[Event \"near\"]\n\n1. e4 *\n");
    const off64_t far = perft::fastBuild ? (off64_t(1) << 31) + 12345 : (off64_t(1) << 32) + 12345;
    const std::string farGame = "\n\n[Event \"far\"]\n\n1. d4 d5 *\n";
    const int fd = open64(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite64(fd, farGame.data(), farGame.size(), far), ssize_t(farGame.size()));
    close(fd);
    const off64_t length = far + off64_t(farGame.size());

    PgnFile file;
    if (perft::fastBuild) {
        ASSERT_EQ(openPgnFile(&file, path.c_str()), 0);
        ASSERT_EQ(file.gameCount, 2);
        EXPECT_EQ(file.gameOffsets[1], far + 2);
    } else {
        // Scanning gigabytes of zeros is left to the optimised builds: the
        // index is built by hand, the end is still found by the reader.
        ASSERT_EQ(openPgnFile(&file, writeFile("").c_str()), 0);
        fclose(file.stream);
        file.stream = fopen64(path.c_str(), "rb");
        ASSERT_NE(file.stream, nullptr);
        PgnFile scanned{};
        scanned.gameOffsets = file.gameOffsets;
        scanned.capacity = file.capacity;
        scanPgnChunk(&scanned, PGN_SCAN_BLANK_LINE, "[", 1, 0);
        scanPgnChunk(&scanned, PGN_SCAN_TEXT, farGame.data(), farGame.size(), far);
        file.gameCount = scanned.gameCount;
        ASSERT_EQ(file.gameCount, 2);
        EXPECT_EQ(file.gameOffsets[1], far + 2);
        fseeko64(file.stream, 0, SEEK_END);
        file.gameOffsets[2] = ftello64(file.stream) + 1;
    }
    EXPECT_EQ(file.gameOffsets[2], length + 1);
    pgn_test::GamePtr game(readPgnGame(&file, 2));
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->Event, "far");
    EXPECT_EQ(lineText(game->firstMove), "d2d4 d7d5");
    closePgnFile(&file);
}

}  // namespace
