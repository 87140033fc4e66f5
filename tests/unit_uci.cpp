/*
 * Checks the text side of the UCI front end: scores, moves and squares turned to text, words, "go"
 * numbers and "setoption" lines taken apart, FEN texts accepted or refused, and the principal
 * variation printed. Most tests walk a table of inputs and expected results. The option tests send
 * whole "setoption" lines through the command handler and then read the engine's global variables
 * or the hash table size. That state is shared by the whole process, so tests that change it put
 * the start values back at their end, and later tests count on this.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/output.h"
#include "board/position.h"
#include "board/text_tools.h"
#include "frontend/search_output.h"
#include "frontend/uci.h"
#include "frontend/uci_options.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "tools/support/perft.h"

namespace {

// The set-up runs once for the suite and not before each test, so option values and the hash size
// carry over from one test to the next.
struct UciText : ::testing::Test {
    static void SetUpTestSuite()
    {
        initializeBoardForTests();
        initializeOutput();
        initializeHash();
    }
};

// Scores up to 29500 either way print as centipawns, and beyond that as a distance to mate. The
// distance from 30000 counts half-moves and is turned into moves: 29501 is 499 away, (499 + 1) / 2
// = 250. For the losing side -29501 gives 499 / 2 = 249, rounded down, with a minus sign.
TEST_F(UciText, ScoreTexts)
{
    const struct {
        int score;
        const char* text;
    } cases[] = {
        {0, "cp 0"},           {-35, "cp -35"},        {29500, "cp 29500"},    {-29500, "cp -29500"},
        {29501, "mate 250"},   {29999, "mate 1"},      {30000 - 3, "mate 2"},  {2 - 30000, "mate -1"},
        {-29501, "mate -249"}, {4 - 30000, "mate -2"}, {6 - 30000, "mate -3"},
    };
    for (const auto& c : cases) {
        char text[SCORE_UCI_SIZE];
        formatUciScore(c.score, text);
        EXPECT_STREQ(text, c.text) << c.score;
    }
}

TEST_F(UciText, MoveAndSquareTexts)
{
    const struct {
        Move move;
        const char* text;
    } cases[] = {
        {composeMove(E2, E4, 0), "e2e4"},           {composeMove(E1, G1, 0), "e1g1"},
        {composeMove(E7, E8, QUEEN), "e7e8q"},      {composeMove(B2, A1, KNIGHT), "b2a1n"},
        {composeMove(H7, H8, ROOK), "h7h8r"},       {composeMove(C7, B8, BISHOP), "c7b8b"},
        {composeScoredMove(A1, H8, 0, -7), "a1h8"},
    };
    // The last row carries a score of -7 that the text doesn't show, so the move read back has
    // lost it. That is why the round trip is compared with isSameMove and not with plain equality.
    for (const auto& c : cases) {
        char text[MOVE_TEXT_SIZE];
        formatMove(c.move, text);
        EXPECT_STREQ(text, c.text);
        // The text reads back as the same move.
        EXPECT_TRUE(isSameMove(parseUciMove(text), c.move)) << c.text;
    }
    char square[3];
    formatSquare(A1, square);
    EXPECT_STREQ(square, "a1");
    formatSquare(H8, square);
    EXPECT_STREQ(square, "h8");
}

TEST_F(UciText, CoordinateMoveWords)
{
    // The promotion letter is read in either case. A fifth character that names no piece, such as
    // the x here or the e of "extra", leaves a plain move instead of making the word invalid.
    EXPECT_EQ(parseUciMove("e7e8q"), parseUciMove("e7e8Q"));
    EXPECT_EQ(parseUciMove("e7e8q"), composeMove(E7, E8, QUEEN));
    EXPECT_EQ(parseUciMove("e7e8x"), composeMove(E7, E8, 0));
    EXPECT_EQ(parseUciMove("e2e4extra"), composeMove(E2, E4, 0));
    // Words that name no squares never become some other move.
    for (const char* word : {"", "e2", "e2e", "i2e4", "e9e4", "e2e0", "E2E4", "0000", "\x80\x80\x80\x80"}) {
        // Squares must be lower case, a to h and 1 to 8, although the promotion letter may be
        // upper case. The \x80 bytes are negative where char is signed, so the range check has to
        // hold at its lower end too.
        EXPECT_FALSE(isCoordinateMove(word)) << word;
    }
    for (const char* word : {"e2e4", "a7a8n", "h1a8", "e7e8Q"}) {
        EXPECT_TRUE(isCoordinateMove(word)) << word;
    }
    EXPECT_EQ(parseUciMove("z9z9"), NO_MOVE);
}

TEST_F(UciText, WordsAndParameters)
{
    char word[UCI_WORD_SIZE];
    // The returned pointer stands behind the word just read, so passing it to the next call walks
    // through the line word by word.
    const char* rest = getFirstWord("  \t e2e4   e7e5", word, sizeof word);
    EXPECT_STREQ(word, "e2e4");
    getFirstWord(rest, word, sizeof word);
    EXPECT_STREQ(word, "e7e5");
    getFirstWord("   ", word, sizeof word);
    EXPECT_STREQ(word, "");
    // A word longer than its buffer is cut, never overrun.
    const std::string longWord(1000, 'x');
    // The whole word is consumed even though only the part that fits is kept. Otherwise its tail
    // would come back as a second word on the next call.
    rest = getFirstWord(longWord.c_str(), word, sizeof word);
    EXPECT_EQ(strlen(word), UCI_WORD_SIZE - 1);
    EXPECT_EQ(*rest, '\0');

    // The last argument is the fallback for a parameter that is absent. A parameter that is
    // present but has no number after it gives 0, not the fallback.
    EXPECT_EQ(getGoParameter("go wtime 1000 btime 2000", "btime", 7), 2000);
    EXPECT_EQ(getGoParameter("go wtime 1000", "time", 7), 7);  // time is part of wtime
    EXPECT_EQ(getGoParameter("go movetime", "movetime", 7), 0);
    EXPECT_EQ(getGoParameter("go movetime abc", "movetime", 7), 0);
    EXPECT_EQ(getGoParameter("go wtime -50", "wtime", 7), -50);
    // Numbers too large for an int stop at its limits instead of wrapping round. The lower limit
    // is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
    EXPECT_EQ(getGoParameter("go wtime 99999999999999999999999", "wtime", 7), 2147483647);
    EXPECT_EQ(getGoParameter("go wtime -99999999999999999999999", "wtime", 7), -2147483647 - 1);
}

// The name runs from behind "name " up to the lower-case word "value", so "Value Pawn Opening"
// survives with its capital V. The value is a single word: "/a b/c" gives "/a". Without a "value"
// behind the name both results are empty, so the line matches no option.
TEST_F(UciText, SetoptionSplitting)
{
    const struct {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"setoption name Hash value 64", "Hash", "64"},
        {"setoption name Number Of Threads value 3", "Number Of Threads", "3"},
        {"setoption name Value Pawn Opening value 90", "Value Pawn Opening", "90"},
        {"setoption name  Hash value 64", " Hash", "64"},  // two blanks: no option matches
        {"setoption name Hash value", "Hash", ""},
        {"setoption name Hash", "", ""},
        {"setoption value 5 name Hash", "", ""},
        {"setoption name value 5", "", "5"},
        {"setoption name NalimovPath value /a b/c", "NalimovPath", "/a"},
        {"setoption name Hash value 64 128", "Hash", "64"},
    };
    for (const auto& c : cases) {
        char name[OPTION_WORD_SIZE];
        char value[OPTION_WORD_SIZE];
        splitSetoption(c.line, name, value);
        EXPECT_STREQ(name, c.name) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
    }
    // Over-long names and values are cut to 255 characters.
    const std::string line = "setoption name " + std::string(600, 'n') + " value " + std::string(600, 'v');
    char name[OPTION_WORD_SIZE];
    char value[OPTION_WORD_SIZE];
    splitSetoption(line.c_str(), name, value);
    EXPECT_EQ(strlen(name), 255u);
    EXPECT_EQ(strlen(value), 255u);
}

// "setoption" as the loop hands it over: a trimmed line, with the output lock
// held.
void setoption(const std::string& name, const std::string& value, bool searchRunning = false)
{
    // An empty value leaves no blank behind "value", just as trimming the line would.
    const std::string line = "setoption name " + name + " value" + (value.empty() ? "" : " " + value);
    lockOutput();
    handleSetoptionCommand(line.c_str(), searchRunning);
    unlockOutput();
}

// The loop's call once a search has ended.
void searchEnded()
{
    lockOutput();
    applyQueuedOptions();
    unlockOutput();
}

TEST_F(UciText, OptionClamping)
{
    // The result is cut to a whole number, not rounded: 88 less 10 % is 79.2 and gives 79, 88 plus
    // 10 % is 96.8 and gives 96.
    EXPECT_EQ(scaleByPercent(88, -10), 79);
    EXPECT_EQ(scaleByPercent(88, 10), 96);
    EXPECT_EQ(scaleByPercent(1086, -10), 977);
    const struct {
        const char* name;
        const char* value;
        int* variable;
        int expected;
    } cases[] = {
        {"Value Pawn Opening", "90", &valuePawnOpening, 90},
        {"Value Pawn Opening", "70", &valuePawnOpening, 79},
        {"Value Pawn Opening", "1000", &valuePawnOpening, 96},
        {"Value Pawn Opening", "0", &valuePawnOpening, 88},
        {"Value Pawn Opening", "abc", &valuePawnOpening, 88},
        {"Value Queen Endgame", "1300", &valueQueenEndgame, 1232},
        {"Value Bishop pair Endgame", "-5", &valueBishopPairEndgame, 60},
        {"Threat Limit", "900", &threatLimit, 900},
        {"Threat Limit", "2000", &threatLimit, 1100},
        {"Threat Limit", "", &threatLimit, 20},
        {"Threat Limit", "99999999999999999999", &threatLimit, 1100},
        {"Number Of Threads", "8", &numberOfThreads, 4},
        {"Number Of Threads", "0", &numberOfThreads, 1},
        {"Number Of Threads", "-2", &numberOfThreads, 1},
        {"Number Of Threads", "2", &numberOfThreads, 2},
    };
    // Piece values are held within 10 % of their default, so a pawn value of 70 becomes 79 and
    // 1000 becomes 96. Zero or unreadable text brings back the default 88, while a negative number
    // is clamped: -5 for the bishop pair gives 60, from 67 less 10 %. The rows run in order on the
    // same variables, and the last "Threat Limit" row leaves the 1100 checked below.
    for (const auto& c : cases) {
        setoption(c.name, c.value);
        EXPECT_EQ(*c.variable, c.expected) << c.name << " = " << c.value;
    }
    // Names are exact: another case or a stray blank changes nothing.
    setoption("threat limit", "50");
    setoption(" Threat Limit", "50");
    EXPECT_EQ(threatLimit, 1100);
    // Back to the defaults, which a later test compares with the option table.
    setoption("Number Of Threads", "1");
    setoption("Threat Limit", "20");
    setoption("Value Pawn Opening", "88");
    setoption("Value Queen Endgame", "1120");
    setoption("Value Bishop pair Endgame", "67");
}

TEST_F(UciText, OptionTableRows)
{
    std::string waiting;
    // Rows are compared by address, so two rows sharing a name could not both pass.
    for (const UciOption& option : uciOptions()) {
        // Every row is found by its own name and by no other.
        EXPECT_EQ(findUciOption(option.name), &option) << option.name;
        // A spin option has two ranges, minimum to maximum and appliedMinimum to appliedMaximum.
        // The default must lie in both.
        if (option.type == OptionType::SPIN) {
            EXPECT_LE(option.minimum, option.defaultValue) << option.name;
            EXPECT_LE(option.defaultValue, option.maximum) << option.name;
            EXPECT_LE(option.appliedMinimum, option.defaultValue) << option.name;
            EXPECT_LE(option.defaultValue, option.appliedMaximum) << option.name;
        }
        if (option.timing == OptionTiming::AFTER_SEARCH) {
            waiting += std::string(waiting.empty() ? "" : ", ") + option.name;
        }
    }
    // A new option has to be counted here, and one that waits for the search must also be added to
    // the list below, in table order.
    EXPECT_EQ(uciOptions().size(), 18u);
    EXPECT_EQ(waiting, "Hash, NalimovPath, NalimovCache, Number Of Threads");
    EXPECT_EQ(findUciOption("hash"), nullptr);
    EXPECT_EQ(findUciOption("Hash "), nullptr);
    EXPECT_EQ(findUciOption(""), nullptr);
}

TEST_F(UciText, VariablesStartAtTheAnnouncedDefaults)
{
    const struct {
        const char* name;
        const int* variable;
    } cases[] = {
        {"Number Of Threads", &numberOfThreads},
        {"Value Pawn Opening", &valuePawnOpening},
        {"Value Pawn Endgame", &valuePawnEndgame},
        {"Value Knight Opening", &valueKnightOpening},
        {"Value Knight Endgame", &valueKnightEndgame},
        {"Value Bishop Opening", &valueBishopOpening},
        {"Value Bishop Endgame", &valueBishopEndgame},
        {"Value Rook Opening", &valueRookOpening},
        {"Value Rook Endgame", &valueRookEndgame},
        {"Value Queen Opening", &valueQueenOpening},
        {"Value Queen Endgame", &valueQueenEndgame},
        {"Value Bishop pair Opening", &valueBishopPairOpening},
        {"Value Bishop pair Endgame", &valueBishopPairEndgame},
        {"Threat Limit", &threatLimit},
    };
    for (const auto& c : cases) {
        const UciOption* option = findUciOption(c.name);
        // Stops the test here, since the next line reads through the pointer.
        ASSERT_NE(option, nullptr) << c.name;
        EXPECT_EQ(*c.variable, option->defaultValue) << c.name;
    }
}

TEST_F(UciText, QueuedOptionKeepsItsLatestValue)
{
    ASSERT_EQ(numberOfThreads, 1);
    searchEnded();  // nothing is kept before any search
    EXPECT_EQ(numberOfThreads, 1);
    // The second value replaces the first: 3 and then 2 leaves only 2 to be applied at the end.
    setoption("Number Of Threads", "3", true);
    setoption("Number Of Threads", "2", true);
    EXPECT_EQ(numberOfThreads, 1);  // nothing applies before the search has ended
    // Options the search reads at once do not wait for it.
    setoption("Threat Limit", "300", true);
    EXPECT_EQ(threatLimit, 300);
    // Unknown names and lines without a value keep nothing.
    setoption("threads", "4", true);
    lockOutput();
    // Without "value" the split yields an empty name, so the 2 already waiting stays as it is.
    handleSetoptionCommand("setoption name Number Of Threads", true);
    unlockOutput();
    searchEnded();
    EXPECT_EQ(numberOfThreads, 2);
    // The queue is empty once applied: a second end changes nothing.
    setNumberOfThreads(3);
    // Were the 2 still queued, it would overwrite the 3 set directly above.
    searchEnded();
    EXPECT_EQ(numberOfThreads, 3);
    setoption("Number Of Threads", "1");
    setoption("Threat Limit", "20");
}

TEST_F(UciText, HashOptionKeepsItsFloor)
{
    initializeCoordination();
    // The table size decides node counts: later tests get the table back as
    // start-up left it.
    const unsigned startBits = mainTranspositionTable.sizeBits;
    setoption("Hash", "1");
    // Sizes below 8 MB, and text that is no number, end at the floor of 19 bits. Doubling to 16 MB
    // adds one bit.
    EXPECT_EQ(mainTranspositionTable.sizeBits, 19u);  // 8 MB
    setoption("Hash", "junk");
    EXPECT_EQ(mainTranspositionTable.sizeBits, 19u);
    setoption("Hash", "16");
    EXPECT_EQ(mainTranspositionTable.sizeBits, 20u);
    // During a search the table stays as it is until the search has ended.
    setoption("Hash", "8", true);
    EXPECT_EQ(mainTranspositionTable.sizeBits, 20u);
    searchEnded();
    EXPECT_EQ(mainTranspositionTable.sizeBits, 19u);
    // Zero means the table was allocated. The assertion ends the test on failure, before the table
    // is cleared.
    ASSERT_EQ(allocateTranspositionTable(&mainTranspositionTable, startBits), 0);
    clearTranspositionTable(&mainTranspositionTable);
    EXPECT_EQ(mainTranspositionTable.sizeBits, startBits);
}

TEST_F(UciText, PlayablePositions)
{
    // Extra pieces count against the pawns. Three queens are two more than the first, so with 8
    // pawns they make 10 and are refused; two queens and 7 pawns make 8 and pass.
    const struct {
        const char* fen;
        bool playable;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", false},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K2p b - - 0 1", false},
        {"4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1", false},  // black, not to move, is in check
        {"4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1", true},
        {"4k3/8/8/8/8/8/PPPPPPPP/QQQ1K3 w - - 0 1", false},  // 8 pawns and 2 extra queens
        {"4k3/8/8/8/8/8/1PPPPPPP/QQ2K3 w - - 0 1", true},
    };
    // "position" takes a FEN text exactly when the reader accepts it, and the
    // reader refuses every position unfit to search from.
    for (const auto& c : cases) {
        Position position{};
        EXPECT_EQ(parseFen(c.fen, &position) == 0, c.playable) << c.fen;
    }
}

TEST_F(UciText, PvTextShowsEightMoves)
{
    static SearchThread thread;
    thread.pv.length = 12;
    // The file wraps after eight moves, so moves 9 to 12 repeat a2a3 to d2d3 and would show up in
    // the text if the limit of eight failed.
    for (int i = 0; i < 12; ++i) thread.pv.moves[i] = toPackedMove(composeMove(A2 + (i % 8), A3 + (i % 8), 0));
    char* text = formatPv(&thread);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3");
    // The text is allocated for the caller, who must free it, even when it is empty.
    free(text);

    thread.pv.length = 3;
    // An empty move ends the line early: with length 3 only the move before it is printed, and the
    // valid one behind it is dropped.
    thread.pv.moves[1] = toPackedMove(NO_MOVE);
    text = formatPv(&thread);
    EXPECT_STREQ(text, "a2a3");
    free(text);

    thread.pv.length = 0;
    text = formatPv(&thread);
    EXPECT_STREQ(text, "");
    free(text);

    thread.pv.length = 1000;  // a broken length never reads past the line
    for (auto& move : thread.pv.moves) move = toPackedMove(composeMove(E2, E4, 0));
    text = formatPv(&thread);
    // Eight moves of four letters, each with a blank except the last: 8 * 5 - 1 = 39.
    EXPECT_EQ(strlen(text), 8 * 5 - 1u);
    free(text);
}

}  // namespace
