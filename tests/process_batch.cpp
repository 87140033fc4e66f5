// The batch modes run as processes: the test-suite runner ("-t", "-d"), the
// opening-book builder ("-b") and the module self-tests ("-m").
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "frontend/book_builder.h"
#include "frontend/startup.h"
#include "process_runner.h"
#include "test_directory_fixture.h"

namespace {

// A newline at the very end adds no extra entry, but blank lines inside the text stay as empty
// strings. The suite test relies on those to find where a test's search output stops.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// compare clips the range to the text's length, so a text shorter than head simply compares
// unequal.
bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test must come first: for a shorter text the subtraction would wrap around and
    // compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping occurrences count too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Composes one PGN game. An empty fen leaves out the SetUp and FEN tags, which means the normal
// starting position; empty moves also leave out the closing result, so that the game is nothing
// but its tags.
std::string testGame(const std::string& white, const std::string& fen, const std::string& moves,
                     const std::string& result = "*")
{
    std::string text = "[Event \"Test\"]\n[White \"" + white + "\"]\n[Black \"Black\"]\n[Result \"" + result + "\"]\n";
    if (!fen.empty()) text += "[SetUp \"1\"]\n[FEN \"" + fen + "\"]\n";
    text += "\n";
    if (!moves.empty()) text += moves + " " + result + "\n";
    return text + "\n";
}

// The solution is 1. Kf7 Kh7 2. Rh1#: the king takes g8, g7 and g6 away, then the rook mates along
// the h-file.
const char* const mateInTwo = "7k/8/5K2/8/8/8/8/6R1 w - - 0 1";
// Black's own pawns shut the king in, so either rook mates on the eighth rank: Ra8# and Rb8# are
// equally good.
const char* const twoRookMates = "7k/6pp/8/8/8/8/1R6/R5K1 w - - 0 1";
// The queen on d5 is unprotected and the rook on d2 can take it at once.
const char* const hangingQueen = "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1";

// The board as the program prints it for twoRookMates: eighth rank first, white pieces in
// capitals, an asterisk for an empty square.
const char* const twoRookBoard =
    "*******k\n******pp\n********\n********\n********\n********\n*R******\nR*****K*\nWhite to move\n";

// Runs the engine binary with the test's directory as working directory. Plain file names in the
// arguments therefore mean the files made by writeFile, and the log and book files the program
// creates can be read back through path.
class BatchTest : public TestDirectoryFixture {
protected:
    std::string path(const std::string& name) const { return directory + "/" + name; }

    void writeFile(const std::string& name, const std::string& content) const
    {
        // Binary mode keeps the bytes as given. The stream closes at the end of this function, so
        // the content is complete before a process is started on it.
        std::ofstream out(path(name), std::ios::binary);
        out << content;
    }

    // A run that exceeds the timeout is flagged in timedOut; the tests look at that before they
    // judge output or status.
    ProcessResult run(const std::vector<std::string>& arguments, int timeoutMillis = 60000) const
    {
        ProcessOptions options;
        options.arguments = arguments;
        options.closeInput = false;  // a batch mode never waits for its input
        options.workingDirectory = directory;
        options.timeoutMillis = timeoutMillis;
        return runProcess(CORVINA_BINARY, options);
    }
};

bool isDigits(const std::string& text)
{
    // Empty text is refused on purpose: callers pass substrings that may be empty, such as what
    // follows a lone "#".
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// 1,234,567
bool isThousands(const std::string& text)
{
    // Places are counted from the right, where each fourth must be a comma. In "1,234" the comma
    // has 4 characters from itself to the end and passes; in "1328,0" that place holds the 2, so
    // the text fails.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool comma = (text.size() - i) % 4 == 0;
        if (comma ? text[i] != ',' : !isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    // The loop would accept ",123", whose comma stands at a proper fourth place, so a leading
    // comma is refused here.
    return !text.empty() && text[0] != ',';
}

// -1.23, 0.05, #2, -#1
bool isScoreText(std::string text)
{
    // Only one minus is removed, before the mate sign is looked for: "-#1" becomes "#1" and then
    // the digits "1".
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    if (!text.empty() && text[0] == '#') return isDigits(text.substr(1));
    // The size must be dot + 3, which demands exactly two decimals: "0.1" has its dot at 1 and
    // size 3 instead of 4.
    const std::size_t dot = text.find('.');
    return dot != std::string::npos && isDigits(text.substr(0, dot)) && text.size() == dot + 3 &&
           isDigits(text.substr(dot + 1));
}

// "3: 00:00:01 1. Kf7 Kh7 2. Rh1# (#2) 1,091"
bool isProgressLine(const std::string& line)
{
    // The line is taken apart from both ends, since the moves in the middle are free text: depth
    // and clock from the left, node count and bracketed score from the right.
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || !isDigits(line.substr(0, colon))) return false;
    // Nine characters take in the blank after the clock, so "0:00:00 1" fails because its third
    // character is no colon.
    const std::string clock = line.substr(colon + 2, 9);
    if (clock.size() != 9 || clock[2] != ':' || clock[5] != ':' || clock[8] != ' ' || !isDigits(clock.substr(0, 2)) ||
        !isDigits(clock.substr(3, 2)) || !isDigits(clock.substr(6, 2)))
        return false;
    const std::size_t lastBlank = line.rfind(' ');
    // The moves begin at colon + 11. A last blank before that leaves no room for moves and score,
    // and the test also keeps the look at the character before the blank in range.
    if (lastBlank < colon + 11 || !isThousands(line.substr(lastBlank + 1)) || line[lastBlank - 1] != ')') return false;
    const std::size_t open = line.rfind(" (", lastBlank);
    // Something must stand between clock and score. In "3: 00:00:00 (0.10) 91" the bracket's blank
    // is at 11, the one that ends the clock, while more than 12 is needed, so the line is refused.
    return open != std::string::npos && open > colon + 11 &&
           isScoreText(line.substr(open + 2, lastBlank - 1 - (open + 2)));
}

// "95 nodes in 1 msec", "1234 knps"
bool isSearchEndLine(const std::string& line)
{
    const std::size_t nodes = line.find(" nodes in ");
    if (nodes != std::string::npos) {
        // The 10 and the 5 are the lengths of " nodes in " and " msec". In "95 nodes in msec" both
        // share one blank, so the length wraps to a huge value, substr returns "msec" and the
        // digit test refuses it.
        return isDigits(line.substr(0, nodes)) && endsWith(line, " msec") &&
               isDigits(line.substr(nodes + 10, line.size() - 5 - (nodes + 10)));
    }
    return endsWith(line, " knps") && isDigits(line.substr(0, line.size() - 5));
}

// Every line between a test's board and the next test is a progress line or
// the search's node count.
void expectOnlySearchLines(const std::vector<std::string>& lines, std::size_t from, std::size_t to)
{
    // The range is half open: the line at to is not looked at.
    for (std::size_t i = from; i < to; ++i) {
        EXPECT_TRUE(isProgressLine(lines[i]) || isSearchEndLine(lines[i])) << "line " << i << ": " << lines[i];
    }
}

// The output ends with the summary "head" NODES " nodes\n" tail.
void expectSummary(const std::string& out, const std::string& head, const std::string& tail)
{
    // The last occurrence of head is taken, as the summary closes the output. A failed ASSERT
    // leaves this helper only; the calling test goes on with its next statement.
    const std::size_t at = out.rfind(head);
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t nodesEnd = out.find(" nodes\n", at + head.size());
    ASSERT_NE(nodesEnd, std::string::npos) << out;
    EXPECT_TRUE(isThousands(out.substr(at + head.size(), nodesEnd - at - head.size()))) << out;
    // The 7 is the length of " nodes\n". The rest must equal tail exactly, so any additional
    // output after the summary fails the test.
    EXPECT_EQ(out.substr(nodesEnd + 7), tail);
}

// Tests the recognisers themselves, because the suite tests can prove nothing if these accept too
// much.
TEST(BatchOutputLines, ProgressAndSearchEndLinesAreRecognised)
{
    EXPECT_TRUE(isProgressLine("3: 00:00:00 1. Kf7 Kh7 2. Rh1# (#2) 91"));
    EXPECT_TRUE(isProgressLine("12: 01:02:05 1... Rxd4 2. Ke2 (-6.95) 1,328"));
    // Each refused progress line has one flaw: no closing bracket, a one-digit hour, no move, a
    // single decimal, a misplaced comma.
    EXPECT_FALSE(isProgressLine("3: 00:00:00 1. Kf7 (#2 91"));
    EXPECT_FALSE(isProgressLine("3: 0:00:00 1. Kf7 (0.10) 91"));
    EXPECT_FALSE(isProgressLine("3: 00:00:00 (0.10) 91"));
    EXPECT_FALSE(isProgressLine("3: 00:00:00 1. Kf7 (0.1) 91"));
    EXPECT_FALSE(isProgressLine("3: 00:00:00 1. Kf7 (0.10) 1328,0"));
    EXPECT_TRUE(isSearchEndLine("95 nodes in 1 msec"));
    EXPECT_TRUE(isSearchEndLine("1234 knps"));
    EXPECT_FALSE(isSearchEndLine("95 nodes in msec"));
    EXPECT_FALSE(isSearchEndLine("1,234 knps"));
}

// A mate problem, a tactic whose alternative is found, and a position whose
// given solution is not the move the engine plays.
TEST_F(BatchTest, SuiteReportsEachTestAndTheSolvedCount)
{
    // The third game names 1. Kf1 as its solution although a rook mates at once. The engine
    // prefers a mate, so this test has to end up unsolved and the count at 2 of 3.
    writeFile("suite.pgn", testGame("Mate [#2]", mateInTwo, "1. Kf7 Kh7 2. Rh1#", "1-0") +
                               testGame("Two mates", twoRookMates, "1. Ra8# (1. Rb8#)", "1-0") +
                               testGame("Wrong solution", twoRookMates, "1. Kf1", "1-0"));
    const ProcessResult r = run({"-t", "suite.pgn"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(startsWith(r.out, "\nProcessing file 'suite.pgn' [3 game(s)]\n\n1 (3): Mate [#2]-Black\n"
                                  "*******k\n********\n*****K**\n********\n********\n********\n********\n"
                                  "******R*\nWhite to move\n"))
        << r.out;
    EXPECT_NE(r.out.find("\n2 (3): Two mates-Black\n" + std::string(twoRookBoard)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n3 (3): Wrong solution-Black\n" + std::string(twoRookBoard)), std::string::npos) << r.out;
    // The mate search's line in SAN, with the mate distance.
    EXPECT_NE(r.out.find(" 1. Kf7 Kh7 2. Rh1# (#2) "), std::string::npos) << r.out;
    // One node count for each test shows that all three were searched.
    EXPECT_EQ(countOf(r.out, " nodes in "), 3u);

    // Each unsolved number is followed by a blank, hence "3 " before the line end.
    expectSummary(r.out, "\nTestsuite 'suite.pgn': 2/3 solved, ", "Not solved: 3 \nMain thread terminated.\n");

    const std::vector<std::string> lines = splitLines(r.out);
    // The "to move" line closes a printed board, so the search output of a test starts right after
    // it.
    std::vector<std::size_t> boards;  // the "to move" lines
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (endsWith(lines[i], " to move")) boards.push_back(i);
    ASSERT_EQ(boards.size(), 3u);
    for (std::size_t k = 0; k < boards.size(); ++k) {
        // The block ends at the first empty line or at the end of the output; everything before
        // that must be search output.
        std::size_t end = boards[k] + 1;
        while (end < lines.size() && !lines[end].empty()) ++end;
        expectOnlySearchLines(lines, boards[k] + 1, end);
    }

    // Everything but the closing line goes to the log too.
    const std::string log = readTextFile(path("corvina.log"));
    // Compares the complete log, so a message that reaches just one of the two places fails the
    // test.
    EXPECT_EQ(log + "Main thread terminated.\n", r.out);
}

// Tests that cannot be run are reported and counted as not solved; the
// runner goes on with the next test.
// A refused FEN's moves are not played, even when they would be illegal in
// the initial position; with "SetUp" "0" the test is at the initial
// position, not at its FEN, and its moves (legal there or not) are not read.
TEST_F(BatchTest, TestsWithoutMovesOrWithARefusedFenAreNotSolved)
{
    const std::string setUpZero = "[White \"SetUp 0\"]\n[Black \"Black\"]\n[SetUp \"0\"]\n[FEN \"" +
                                  std::string(hangingQueen) + "\"]\n\n";
    writeFile("suite.pgn", testGame("No moves", hangingQueen, "") + testGame("Bad FEN", "8/8/8/8 w - - 0 1", "1. e4") +
                               testGame("Bad FEN", "8/8/8/8 w - - 0 1", "1. Rxd5") + setUpZero + "1. e4 *\n\n" +
                               setUpZero + "1. Rxd5 *\n\n" + testGame("Queen", hangingQueen, "1. Rxd5", "1-0"));
    const ProcessResult r = run({"-t", "suite.pgn"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1 (6): No moves-Black\n### Test 1 has no solution move: not solved.\n"), std::string::npos)
        << r.out;
    for (const char* test : {"2", "3"}) {
        EXPECT_NE(r.out.find(std::string("\n") + test + " (6): Bad FEN-Black\n### Test " + test +
                             ": FEN \"8/8/8/8 w - - 0 1\" refused: not solved.\n"),
                  std::string::npos)
            << r.out;
    }
    for (const char* test : {"4", "5"}) {
        EXPECT_NE(r.out.find(std::string("\n") + test + " (6): SetUp 0-Black\n### Test " + test +
                             ": \"SetUp\" \"0\" starts it from the initial position, not its FEN: not solved.\n"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_NE(r.out.find("\n6 (6): Queen-Black\n"), std::string::npos) << r.out;
    EXPECT_EQ(countOf(r.out, " nodes in "), 1u) << "only the last test is searched";
    EXPECT_NE(r.out.find("\nTestsuite 'suite.pgn': 1/6 solved, "), std::string::npos) << r.out;
    EXPECT_TRUE(endsWith(r.out, "\nNot solved: 1 2 3 4 5 \nMain thread terminated.\n")) << r.out;
}

// A "SetUp" "0" quoted in a comment is no tag: the test keeps its FEN.
TEST_F(BatchTest, ASetUpTagQuotedInACommentIsNoTag)
{
    writeFile("suite.pgn", "[White \"Quoted\"]\n[Black \"Black\"]\n[FEN \"" + std::string(hangingQueen) +
                               "\"]\n\n1. Rxd5 {[SetUp \"0\"]} 1-0\n");
    const ProcessResult r = run({"-t", "suite.pgn"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("### Test"), std::string::npos) << r.out;
    expectSummary(r.out, "\nTestsuite 'suite.pgn': 1/1 solved, ", "Not solved: \nMain thread terminated.\n");
}

// A mate problem is solved only by exactly its mating moves; one that lists
// one of its two mates in one is not, and is named with the others.
TEST_F(BatchTest, AMateProblemMissingOneOfItsMatesIsNotSolved)
{
    writeFile("suite.pgn", testGame("Mate [#1]", twoRookMates, "1. Ra8#", "1-0"));
    const ProcessResult r = run({"-t", "suite.pgn"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(countOf(r.out, " nodes in "), 1u) << r.out;
    expectSummary(r.out, "\nTestsuite 'suite.pgn': 0/1 solved, ", "Not solved: 1 \nMain thread terminated.\n");
}

// Other tools' files: files joined with cat (the next game follows the
// result's line at once, with LF, CR LF or classic Mac CR line ends, each
// file perhaps with a byte order mark), escape lines that hold a '{', text
// before the first game's tags, and games cut before their result (the
// Result tag kept) with the next game's tags at once.
std::string withoutEmptyLine(const std::string& game) { return game.substr(0, game.size() - 1); }

std::string withLineEnd(const std::string& text, const std::string& lineEnd)
{
    std::string out;
    for (const char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
}

std::string withCrLf(const std::string& text) { return withLineEnd(text, "\r\n"); }

// The game without the result token at the end of its movetext.
std::string withoutResultToken(const std::string& game)
{
    const std::size_t end = game.find_last_not_of('\n') + 1;
    const std::size_t token = game.find_last_of(' ', end) + 1;
    return game.substr(0, token - 1) + game.substr(end);
}

std::vector<std::string> joinedFiles(const std::vector<std::string>& games)
{
    std::string cat;
    std::string bom;
    std::string escaped = "% { an escape line before the first game\n";
    std::string cut;
    for (const std::string& game : games) {
        cat += withoutEmptyLine(game);
        bom += "\xEF\xBB\xBF" + withoutEmptyLine(game);
        escaped += game + "%{\n";
        cut += withoutEmptyLine(withoutResultToken(game));
    }
    return {cat,
            withCrLf(cat),
            withCrLf(bom),
            escaped,
            withLineEnd(cat, "\r"),
            "{Suite, version 2}\n" + cat,
            "; a suite\n(1. e4 e5)\n$1\n" + withLineEnd(cut, "\r")};
}

TEST_F(BatchTest, SuiteFilesFromOtherToolsAreReadGameByGame)
{
    const std::vector<std::string> games = {testGame("Mate [#2]", mateInTwo, "1. Kf7 Kh7\n%{\n2. Rh1#", "1-0"),
                                            testGame("Two mates", twoRookMates, "1. Ra8# (1. Rb8# 1-0)", "1-0"),
                                            testGame("Queen", hangingQueen, "1. Rxd5 ; {\n", "1-0")};
    for (const std::string& file : joinedFiles(games)) {
        writeFile("suite.pgn", file);
        const ProcessResult r = run({"-t", "suite.pgn"});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << file << r.out;
        EXPECT_TRUE(startsWith(r.out, "\nProcessing file 'suite.pgn' [3 game(s)]\n\n1 (3): Mate [#2]-Black\n"))
            << file << r.out;
        EXPECT_NE(r.out.find("\n2 (3): Two mates-Black\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n3 (3): Queen-Black\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nTestsuite 'suite.pgn': 3/3 solved, "), std::string::npos) << file << r.out;
    }
}

// "-d" sets every test up and evaluates it without a search.
TEST_F(BatchTest, EvaluationOnlyRunsThroughTheSuite)
{
    // All three games are valid and have a solution move, so a missing search can only come from
    // "-d".
    writeFile("suite.pgn", testGame("Queen", hangingQueen, "1. Rxd5", "1-0") +
                               testGame("Two mates", twoRookMates, "1. Ra8#", "1-0") +
                               testGame("Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "1. e4"));
    const ProcessResult r = run({"-t", "suite.pgn", "-d"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(countOf(r.out, " to move\n"), 3u) << r.out;
    EXPECT_EQ(countOf(r.out, " nodes in "), 0u) << r.out;
    // Evaluated tests count neither way: the total shows 0 of 3 solved, yet the list of unsolved
    // tests stays empty.
    EXPECT_TRUE(
        endsWith(r.out, "\nTestsuite 'suite.pgn': 0/3 solved, 0 nodes\nNot solved: \nMain thread terminated.\n"))
        << r.out;
}

// A directory cannot be read as a file either.
TEST_F(BatchTest, TestFileThatCannotBeReadEndsWithStatus255AndNoOutput)
{
    ASSERT_EQ(mkdir(path("directory.pgn").c_str(), 0755), 0);
    for (const char* name : {"missing.pgn", "directory.pgn"}) {
        const ProcessResult r = run({"-t", name});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 255) << name;
        EXPECT_EQ(r.out, "") << name;
    }
}

// ---------------------------------------------------------------- book

std::once_flag programInitialized;

// Needs the engine's start-up done first, as the hash comes from its board code.
// recalculatePosition must run before hashValue is read. A refused FEN is reported as a test
// failure, but a key is still returned.
UINT64 keyOfFen(const char* fen)
{
    Position position{};
    EXPECT_EQ(parseFen(fen, &position), 0);
    recalculatePosition(&position);
    return position.hashValue;
}

// Writes the lowest byte first whatever the host's byte order: 0x1234 with length 2 gives 34 12.
// The string must already reach to offset + length, since the index operator does not extend it.
void putBytes(std::string* file, std::size_t offset, UINT64 value, int length)
{
    for (int i = 0; i < length; ++i) (*file)[offset + i] = char(std::uint8_t(value >> (8 * i)));
}

// An index without entries: one 16-byte record for each bucket, with eight zero bytes for the key
// and both 4-byte fields all ones, which is -1 as a signed number.
std::string emptyIndex()
{
    std::string index(std::size_t(BOOK_INDEX_BUCKETS) * 16, '\0');
    for (int b = 0; b < BOOK_INDEX_BUCKETS; ++b) {
        putBytes(&index, std::size_t(b) * 16 + 8, 0xFFFFFFFFu, 4);
        putBytes(&index, std::size_t(b) * 16 + 12, 0xFFFFFFFFu, 4);
    }
    return index;
}

// The key modulo the bucket count picks the record. A second key in the same bucket would
// overwrite the first, so callers may only put in keys that fall into different buckets.
void putIndexRecord(std::string* index, UINT64 key, std::int32_t firstMove)
{
    const std::size_t at = std::size_t(key % BOOK_INDEX_BUCKETS) * 16;
    putBytes(index, at, key, 8);
    putBytes(index, at + 8, 0xFFFFFFFFu, 4);
    putBytes(index, at + 12, std::uint32_t(firstMove), 4);
}

// A 16-byte record: the move with from in the low six bits and to above them, then count and score
// in two bytes each. A negative score is stored in two's complement, so -1 becomes FF FF. Bytes 6
// to 11 stay zero.
std::string moveRecord(Square from, Square to, int count, int score)
{
    std::string record(16, '\0');
    putBytes(&record, 0, std::uint16_t(from | to << 6), 2);
    putBytes(&record, 2, std::uint16_t(count), 2);
    putBytes(&record, 4, std::uint16_t(std::int16_t(score)), 2);
    putBytes(&record, 12, 0xFFFFFFFFu, 4);
    return record;
}

class BookTest : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        // The keys come from the engine's own board code; its start-up
        // empties a log, which lands in the test directory.
        std::call_once(programInitialized, [this] {
            // The working directory belongs to the whole process, so it is remembered here and
            // restored after the start-up. call_once keeps later tests of this fixture from
            // starting the engine up again.
            char previous[4096];
            ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
            ASSERT_EQ(chdir(directory.c_str()), 0);
            commandLineOptions.uciMode = 0;
            initializeProgram();
            ASSERT_EQ(chdir(previous), 0);
        });
        writeFile("empty.pgn", "");
    }

    // The book is built after a test suite (here an empty one).
    ProcessResult build(const std::string& pgn) const { return run({"-t", "empty.pgn", "-b", pgn}); }

    // The files of games.pgn's book are, byte for byte, the book of "1. e4
    // e5" won by White in so many games.
    void expectE4E5Book(int games, const std::string& context = "") const
    {
        std::string index = emptyIndex();
        putIndexRecord(&index, keyOfFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
        // A double step always leaves its en-passant square in the position.
        putIndexRecord(&index, keyOfFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), 16);
        const std::string moves = moveRecord(E2, E4, games, games) + moveRecord(E7, E5, games, -games);
        EXPECT_TRUE(readTextFile(path("games.book.index")) == index) << "index file differs\n" << context;
        EXPECT_TRUE(readTextFile(path("games.book.moves")) == moves) << "moves file differs\n" << context;
    }
};

TEST_F(BookTest, OneGameGivesItsTwoPositionsByteForByte)
{
    writeFile("games.pgn", testGame("W", "", "1. e4 e5", "1-0"));
    const ProcessResult r = build("games.pgn");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\nProcessing book file 'games.pgn' [1 game(s)]\nProcessing book game #1.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("'games.book.index'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("'games.book.moves'"), std::string::npos) << r.out;
    EXPECT_TRUE(endsWith(r.out, "Main thread terminated.\n")) << r.out;

    // The two keys fall into different buckets: no overflow record.
    ASSERT_NE(keyOfFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1") % BOOK_INDEX_BUCKETS,
              keyOfFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1") % BOOK_INDEX_BUCKETS);
    expectE4E5Book(1);
    EXPECT_EQ(readTextFile(path("games.pgn")), testGame("W", "", "1. e4 e5", "1-0")) << "the input is unchanged";
}

TEST_F(BookTest, GamesWithoutResultOrFromASetUpPositionAreSkipped)
{
    writeFile("games.pgn", testGame("NoResult", "", "1. e4 e5 2. Nf3", "*") +
                               testGame("SetUp", hangingQueen, "1. Rxd5", "1-0") +
                               "[White \"FenOnly\"]\n[Black \"Black\"]\n[Result \"1-0\"]\n[FEN \"" + hangingQueen +
                               "\"]\n\n1. Rxd5 1-0\n\n" + testGame("W", "", "1. e4 e5", "1-0") +
                               testGame("W", "", "1. e4 e5", "1-0"));
    const ProcessResult r = build("games.pgn");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Skipping book game NoResult-Black.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Skipping book game SetUp-Black.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Skipping book game FenOnly-Black.\n"), std::string::npos) << r.out;
    expectE4E5Book(2);
}

TEST_F(BookTest, DatabasesFromOtherToolsAreReadGameByGame)
{
    const std::string game = testGame("W", "", "1. e4\n% {\ne5", "1-0");
    for (const std::string& file : joinedFiles({game, game})) {
        writeFile("games.pgn", file);
        const ProcessResult r = build("games.pgn");
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << file << r.out;
        EXPECT_NE(r.out.find("\nProcessing book file 'games.pgn' [2 game(s)]\n"), std::string::npos) << file << r.out;
        expectE4E5Book(2, file);
    }
}

// Tags come from the tag section: a comment that quotes a FEN or a result
// gives the game neither.
TEST_F(BookTest, TagsQuotedInCommentsAreNoTags)
{
    const std::string noResultTag = "[White \"Unfinished\"]\n[Black \"Black\"]\n\n1. e4 {[Result \"1-0\"]} e5 *\n\n";
    writeFile("games.pgn",
              noResultTag +
                  testGame("W", "", "1. e4 {[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"] [SetUp \"1\"]} e5", "1-0"));
    const ProcessResult r = build("games.pgn");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Skipping book game Unfinished-Black.\n"), std::string::npos) << r.out;
    expectE4E5Book(1);
}

// A game from the initial position counts whatever its tags say: "SetUp"
// "0" puts it there whatever the FEN, and a FEN may give that position.
TEST_F(BookTest, GamesFromTheInitialPositionCountWhateverTheirTags)
{
    const std::string initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string moves[] = {"1. e4 e5", "1. d4 d5", "1. e4 c5"};
    const std::string tags[] = {"[SetUp \"0\"]\n[FEN \"" + std::string(hangingQueen) + "\"]\n",
                                "[FEN \"" + initial + "\"]\n", "[SetUp \"1\"]\n[FEN \"" + initial + "\"]\n"};
    std::string plain;
    std::string tagged;
    for (int i = 0; i < 3; ++i) {
        const std::string head = "[White \"W\"]\n[Black \"B\"]\n[Result \"1-0\"]\n";
        plain += head + "\n" + moves[i] + " 1-0\n\n";
        tagged += head + tags[i] + "\n" + moves[i] + " 1-0\n\n";
    }
    writeFile("plain.pgn", plain);
    writeFile("tagged.pgn", tagged);
    ASSERT_EQ(build("plain.pgn").exitCode, 0);
    const ProcessResult r = build("tagged.pgn");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("Skipping"), std::string::npos) << r.out;
    EXPECT_EQ(readTextFile(path("plain.book.moves")).size(), 5u * 16) << "e4, e5, d4, d5, c5";
    EXPECT_TRUE(readTextFile(path("tagged.book.index")) == readTextFile(path("plain.book.index")));
    EXPECT_TRUE(readTextFile(path("tagged.book.moves")) == readTextFile(path("plain.book.moves")));
}

// Failures are reported with "###" and the status 255; the input is never
// written over, and no book files are made.
TEST_F(BookTest, FailuresAreReportedAndTheInputIsKept)
{
    const std::string game = testGame("W", "", "1. e4 e5", "1-0");
    writeFile("games.pgn", game);
    struct stat info {};

    // A book name held by a directory or a device is refused.
    for (const bool device : {false, true}) {
        if (device) {
            ASSERT_EQ(symlink("/dev/full", path("games.book.moves").c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(path("games.book.moves").c_str(), 0755), 0);
        }
        const ProcessResult r = build("games.pgn");
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_NE(r.out.find("### Book files 'games.book.index' and 'games.book.moves' could not be opened"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Main thread terminated."), std::string::npos);
        EXPECT_NE(stat(path("games.book.index").c_str(), &info), 0) << device;
        EXPECT_EQ(directoryNames(directory),
                  (std::vector<std::string>{"corvina.log", "empty.pgn", "games.book.moves", "games.pgn"}));
        ASSERT_EQ(device ? unlink(path("games.book.moves").c_str()) : rmdir(path("games.book.moves").c_str()), 0);
    }

    // An output name that is the input under another name is refused.
    ASSERT_EQ(link(path("games.pgn").c_str(), path("games.book.index").c_str()), 0);
    ProcessResult r = build("games.pgn");
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_NE(r.out.find("### Book files"), std::string::npos) << r.out;
    EXPECT_EQ(readTextFile(path("games.pgn")), game);
    ASSERT_EQ(unlink(path("games.book.index").c_str()), 0);

    // A PGN file whose name looks like a book file keeps its content too.
    writeFile("old.book.index", game);
    r = build("old.book.index");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readTextFile(path("old.book.index")), game);
    EXPECT_EQ(readTextFile(path("old.book.index.book.moves")).size(), 32u);

    // A missing database, or a directory: a message, no book files.
    ASSERT_EQ(mkdir(path("directory.pgn").c_str(), 0755), 0);
    for (const std::string name : {"missing", "directory"}) {
        r = build(name + ".pgn");
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_NE(r.out.find("### Book file '" + name + ".pgn' could not be opened. ###\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Main thread terminated."), std::string::npos);
        EXPECT_NE(stat(path(name + ".book.index").c_str(), &info), 0) << name;
        EXPECT_NE(stat(path(name + ".book.moves").c_str(), &info), 0) << name;
    }
}

// A build that fails on the way, by an illegal move in the database or by a
// write that fails (here beyond a file size limit), leaves no book files,
// not even temporary ones, and the book of an earlier build as it was; a
// build that succeeds then replaces that book.
TEST_F(BookTest, AFailedBuildLeavesNoBookAndKeepsTheOldOne)
{
    const std::string good = testGame("W", "", "1. e4 e5", "1-0");
    writeFile("games.pgn", good);
    writeFile("illegal.pgn", good + testGame("W", "", "1. e4 Ke3", "1-0"));
    const std::vector<std::string> inputs = {"corvina.log", "empty.pgn", "games.pgn", "illegal.pgn"};

    ProcessResult r = build("illegal.pgn");
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_NE(r.out.find("### Illegal move: Ke3 1-0\n"), std::string::npos) << r.out;
    EXPECT_EQ(directoryNames(directory), inputs);

    writeFile("illegal.book.index", "old index");
    writeFile("illegal.book.moves", "old moves");
    r = build("illegal.pgn");
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_TRUE(readTextFile(path("illegal.book.index")) == "old index") << "illegal.book.index changed";
    EXPECT_TRUE(readTextFile(path("illegal.book.moves")) == "old moves") << "illegal.book.moves changed";
    EXPECT_EQ(directoryNames(directory).size(), inputs.size() + 2);

    // The empty index alone is 160,112 bytes: more than 64 blocks of 512.
    writeFile("games.book.index", "old index");
    writeFile("games.book.moves", "old moves");
    ProcessOptions options;
    options.arguments = {"-c", "ulimit -f 64 && trap '' XFSZ && exec \"$0\" -t empty.pgn -b games.pgn", CORVINA_BINARY};
    options.closeInput = false;
    options.workingDirectory = directory;
    r = runProcess("/bin/sh", options);
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
    EXPECT_NE(r.out.find("### Book file 'games.book.index' could not be written. ###\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Main thread terminated."), std::string::npos);
    EXPECT_TRUE(readTextFile(path("games.book.index")) == "old index") << "games.book.index changed";
    EXPECT_TRUE(readTextFile(path("games.book.moves")) == "old moves") << "games.book.moves changed";
    EXPECT_EQ(directoryNames(directory).size(), inputs.size() + 4);

    r = build("games.pgn");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    expectE4E5Book(1);
    EXPECT_EQ(directoryNames(directory).size(), inputs.size() + 4);
}

// The engine started in a directory with its output in a file there, and
// SIGTERM, SIGINT and SIGHUP at their defaults, as a shell starts it; its
// process id, or -1.
pid_t startEngine(const std::string& directory, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = {CORVINA_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) signal(signalNumber, SIG_DFL);
    const int in = open("/dev/null", O_RDONLY);
    if (chdir(directory.c_str()) != 0 || in < 0) _exit(127);
    const int out = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits for the process within the limit; false when it did not end.
bool waitForEnd(pid_t pid, int* status, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// A build stopped by SIGTERM, SIGINT or SIGHUP in the middle, after a test
// suite has run its search, leaves no temporary files; the book of an
// earlier build is kept, and the program ends by the signal.
TEST_F(BookTest, ABuildStoppedByASignalLeavesNoFilesAndKeepsTheOldBook)
{
    // About two seconds of building in an optimised build.
    std::string games;
    const std::string game = testGame("W", "",
                                      "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 "
                                      "O-O 9. h3 Nb8 10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7",
                                      "1-0");
    for (int i = 0; i < 20000; ++i) games += game;
    writeFile("big.pgn", games);
    writeFile("suite.pgn", testGame("Mate [#1]", twoRookMates, "1. Ra8# (1. Rb8#)", "1-0"));
    writeFile("big.book.index", "old index");
    writeFile("big.book.moves", "old moves");
    const std::vector<std::string> names = {"big.book.index", "big.book.moves", "big.pgn",  "corvina.log",
                                            "empty.pgn",      "output.txt",     "suite.pgn"};

    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = strsignal(signalNumber);
        std::remove(path("corvina.log").c_str());
        const pid_t pid = startEngine(directory, {"-t", "suite.pgn", "-b", "big.pgn"});
        ASSERT_GT(pid, 0);
        // Mid-build: both temporary files are there and games are being read.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool building = false;
        while (!building && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            building = readTextFile(path("corvina.log")).find("Processing book game #100.\n") != std::string::npos &&
                       directoryNames(directory).size() >= names.size() + 2;
        }
        EXPECT_TRUE(building) << name;
        kill(pid, signalNumber);
        int status = 0;
        ASSERT_TRUE(waitForEnd(pid, &status, std::chrono::seconds(60))) << name;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << name << ": status " << status << "\n"
                                                                             << readTextFile(path("output.txt"));
        EXPECT_EQ(directoryNames(directory), names) << name;
        EXPECT_TRUE(readTextFile(path("big.book.index")) == "old index") << name << ": big.book.index changed";
        EXPECT_TRUE(readTextFile(path("big.book.moves")) == "old moves") << name << ": big.book.moves changed";
    }
}

// ---------------------------------------------------------------- self-tests

const char* const moduleNames[] = {"Io",  "Tools",          "Coordination", "Bitboard",   "Position",
                                   "Fen", "Movegeneration", "Hash",         "Matesearch", "Search",
                                   "Pgn", "Evaluation",     "Xboard",       "Tablebase",  "Test"};

// Lists the first count names in the order the modules report. The callers pass 14 and leave out
// the last, "Test", whose result comes after the suite it runs. count must not exceed the 15
// names.
std::string moduleReport(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string("Module ") + moduleNames[i] + " tested successfully.\n";
    return text;
}

TEST_F(BatchTest, ModuleTestsPassWithTheirTestFile)
{
    // A missing or empty file would make the counts below meaningless, so the test stops here.
    ASSERT_FALSE(readTextFile(CORVINA_MODULE_TEST_FILE).empty()) << CORVINA_MODULE_TEST_FILE;
    writeFile("moduletest.pgn", readTextFile(CORVINA_MODULE_TEST_FILE));
    const ProcessResult r = run({"-m"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(startsWith(r.out, moduleReport(14) + "\nProcessing file 'moduletest.pgn' [")) << r.out;
    // Every test of the file is solved.
    const std::string tests = readTextFile(CORVINA_MODULE_TEST_FILE);
    // Counts FEN tags to learn the number of tests, which holds as long as each game in the file
    // has exactly one. The file can grow without a change here.
    const std::string count = std::to_string(countOf(tests, "[FEN "));
    expectSummary(r.out, "\nTestsuite 'moduletest.pgn': " + count + "/" + count + " solved, ",
                  "Not solved: \nModule Test tested successfully.\n\nModuletest finished successfully.\n"
                  "Main thread terminated.\n");
    EXPECT_NE(r.out.find("\nProcessing file 'moduletest.pgn' [" + count + " game(s)]\n"), std::string::npos);
    EXPECT_EQ(r.out.find("###"), std::string::npos) << r.out;
}

TEST_F(BatchTest, ModuleTestsFailWithoutTheirTestFile)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-m"}, {"-m", "-t", "suite.pgn"}, {"-b", "games.pgn", "-m"}}) {
        // Both input files exist, so nothing but the failed module test can keep the suite and the
        // book build from running. The argument lists put "-m" before and after the other modes to
        // show that its place does not matter.
        writeFile("suite.pgn", testGame("Queen", hangingQueen, "1. Rxd5", "1-0"));
        writeFile("games.pgn", testGame("W", "", "1. e4 e5", "1-0"));
        const ProcessResult r = run(arguments);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 255);
        // The complete output is compared, so any line from the suite or the book builder would
        // show up.
        EXPECT_EQ(r.out, moduleReport(14) +
                             "### The test file 'moduletest.pgn' could not be opened (it belongs in the working "
                             "directory).\n### Module Test failed. ###\n\n##### Moduletest failed! #####\n");
        // Neither the test suite nor the book build ran.
        struct stat info {};
        EXPECT_NE(stat(path("games.book.index").c_str(), &info), 0);
    }
}

}  // namespace

// With tables along "-e", the Tablebase module checks what the probe says.
TEST_F(BatchTest, TablebaseModuleChecksTheProbe)
{
    writeFile("moduletest.pgn", readTextFile(CORVINA_MODULE_TEST_FILE));
    ASSERT_EQ(mkdir(path("tb").c_str(), 0755), 0);
    ProcessOptions options;
    // The generator writes the krk tables into the given directory; the engine then finds it under
    // the relative name "tb".
    options.arguments = {path("tb"), "krk"};
    ASSERT_EQ(runProcess(CORVINA_TABLEBASE_GENERATOR, options).exitCode, 0);
    // This run with the generated tables has to pass first. It shows that the later failure comes
    // from the replaced files and not from the set-up.
    ProcessResult r = run({"-m", "-e", "tb"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(startsWith(r.out, moduleReport(14))) << r.out;

    // A krk table that calls every position a draw is caught.
    writeFile("tb/krk.nbw", std::string(27030, '\0'));
    // Replaces the generated tables for both sides to move under their own names, with nothing but
    // zero bytes.
    writeFile("tb/krk.nbb", std::string(28644, '\0'));
    r = run({"-m", "-e", "tb"});
    EXPECT_EQ(r.exitCode, 255) << r.out;
    // In this position the black king on h8 is mated: the rook checks along the eighth rank and
    // the white king covers g7 and h7. A draw value of 0 for the side to move therefore cannot be
    // right.
    EXPECT_NE(r.out.find("### Tablebase probe of R6k/8/6K1/8/8/8/8/8 b - - 0 1 gave 0, expected -30000 to -30000.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("### Module Tablebase failed. ###\n"), std::string::npos) << r.out;
}
