#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/pgn_reader.h"
#include "frontend/pgn_writer.h"
#include "pgn_test_support.h"

namespace {

using pgn_test::gameFromText;
using pgn_test::GamePtr;
using pgn_test::lineText;
using pgn_test::treeText;
using pgn_test::coordinateText;

struct PgnReader : pgn_test::PgnTest {};

std::string movesOf(const std::string& movetext)
{
    const Position start = pgn_test::positionOf(INITIAL_POSITION_FEN);
    MoveNode* first = parseMovetextAt(movetext.c_str(), &start);
    std::string text = treeText(first);
    if (first != nullptr) freeMoveTree(first);
    return text;
}

std::string tagOf(const std::string& text, const char* name)
{
    char field[GAME_TAG_SIZE];
    memset(field, 'x', sizeof field);
    readTag(text.c_str(), name, field);
    return field;
}

TEST_F(PgnReader, MovetextWithCommentVariationAndNags)
{
    GamePtr game = gameFromText("[Event \"e\"]\n\n1. e4 e5 2. Nf3 {best} (2. Bc4 $1 $14) Nc6 1-0");
    const MoveNode* first = game->firstMove;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lineText(first), "e2e4 e7e5 g1f3 b8c6");
    const MoveNode* nf3 = first->next->next;
    ASSERT_NE(nf3->comment, nullptr);
    EXPECT_STREQ(nf3->comment, "best");
    EXPECT_EQ(nf3->nag, nullptr);
    const MoveNode* bc4 = nf3->variation;
    ASSERT_NE(bc4, nullptr);
    EXPECT_EQ(lineText(bc4), "f1c4");
    EXPECT_EQ(bc4->parent, first->next);
    ASSERT_NE(bc4->nag, nullptr);
    EXPECT_STREQ(bc4->nag, "$1 $14");
    EXPECT_EQ(game->lastMove, nullptr);
    EXPECT_STREQ(game->movetext, "1. e4 e5 2. Nf3 {best} (2. Bc4 $1 $14) Nc6 1-0");
    EXPECT_EQ(treeText(first), "1.e2e4 1...e7e5 2.g1f3 {best} (2.f1c4 $1 $14) 2...b8c6");
}

TEST_F(PgnReader, NestedAndChainedVariations)
{
    // Two alternatives to one move chain in their order; a variation inside a
    // variation hangs on its own move; Black's moves in variations numbered.
    EXPECT_EQ(movesOf("1. e4 (1. d4 d5 (1... Nf6 2. c4) 2. c4) (1. c4) e5 *"),
              "1.e2e4 (1.d2d4 1...d7d5 (1...g8f6 2.c2c4) 2.c2c4) (1.c2c4) 1...e7e5");
    EXPECT_EQ(movesOf("1. e4 e5 (1... c5 2. Nf3 (2. c3 d5 (2... Nf6)) 2... d6) 2. Nf3"),
              "1.e2e4 1...e7e5 (1...c7c5 2.g1f3 (2.c2c3 2...d7d5 (2...g8f6)) 2...d7d6) 2.g1f3");
    // An alternative read inside a variation to its first move stays in the
    // chain, before the alternatives that follow.
    EXPECT_EQ(movesOf("1. e4 (1. d4 (1. c4) (1. b3)) (1. Nf3) (1. g3 (1. f4)) e5"),
              "1.e2e4 (1.d2d4) (1.c2c4) (1.b2b3) (1.g1f3) (1.g2g3) (1.f2f4) 1...e7e5");
    // Moves, comments, NAGs and variations written without blanks.
    EXPECT_EQ(movesOf("1.e4{a}e5$1(1...c5)2.Nf3 *"), "1.e2e4 {a} 1...e7e5 $1 (1...c7c5) 2.g1f3");
}

TEST_F(PgnReader, EmptyVariationsAreSkipped)
{
    EXPECT_EQ(movesOf("1. e4 ( {no move} ) e5 ( $1 ) 2. Nf3 () *"), "1.e2e4 1...e7e5 2.g1f3");
    EXPECT_EQ(movesOf("1. e4 ( ( ) ) e5"), "1.e2e4 1...e7e5");
    // A variation before any move replaces nothing: passed over whole.
    EXPECT_EQ(movesOf("(1. d4 d5 (1... Nf6)) 1. e4 e5"), "1.e2e4 1...e7e5");
    // Its ';' comment ends at a lone CR too.
    EXPECT_EQ(movesOf("(1. d4 ; a note\r) 1. e4 e5"), "1.e2e4 1...e7e5");
}

TEST_F(PgnReader, DeepVariationsAreRefusedWithAMessage)
{
    // Levels beyond the bound, each one move deeper, are skipped with what
    // they hold, and the reading goes on behind them.
    std::string movetext = "1. e4";
    const int levels = PGN_MAX_VARIATION_DEPTH + 50;
    for (int i = 0; i < levels; ++i) movetext += i % 2 == 0 ? " (1. d4 {c}" : " (1. c4 ;x\n";
    for (int i = 0; i < levels; ++i) movetext += ")";
    movetext += " e5 2. Nf3 *";
    testing::internal::CaptureStdout();
    const Position start = pgn_test::positionOf(INITIAL_POSITION_FEN);
    MoveNode* first = parseMovetextAt(movetext.c_str(), &start);
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[80];
    snprintf(expected, sizeof expected, "### Variation nested deeper than %d levels skipped\n",
             PGN_MAX_VARIATION_DEPTH);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(lineText(first), "e2e4 e7e5 g1f3");
    // Each level holds one move, an alternative to the move before it.
    int kept = 0;
    for (const MoveNode* node = first->variation; node != nullptr; node = node->variation) {
        EXPECT_EQ(node->next, nullptr);
        ++kept;
    }
    EXPECT_EQ(kept, PGN_MAX_VARIATION_DEPTH);
    // The writer nests the alternatives of one move; the levels it writes
    // are within the bound and read back the same.
    char* written = writeMovetext(first, "*");
    MoveNode* again = parseMovetextAt(written, &start);
    EXPECT_EQ(treeText(again), treeText(first));
    free(written);
    freeMoveTree(again);
    freeMoveTree(first);
}

TEST_F(PgnReader, TextEndsAreNeverPassed)
{
    // Comments that never close, a variation that never closes, a text that
    // ends in a move without a result; the address sanitizer build watches.
    EXPECT_EQ(movesOf("1. e4 {never closes e5 2. Nf3"), "1.e2e4 {never closes e5 2. Nf3}");
    EXPECT_EQ(movesOf("1. e4 (1. d4 {open"), "1.e2e4 (1.d2d4 {open})");
    EXPECT_EQ(movesOf("1. e4 (1. d4 (1. c4 ;open"), "1.e2e4 (1.d2d4) (1.c2c4 {open})");
    EXPECT_EQ(movesOf("1. e4 e5 2. Nf3"), "1.e2e4 1...e7e5 2.g1f3");
    EXPECT_EQ(movesOf("1. e4 $"), "1.e2e4 $");
    EXPECT_EQ(movesOf("{"), "");
    EXPECT_EQ(movesOf(""), "");
}

TEST_F(PgnReader, WhatOtherProgramsWrite)
{
    // Castling with zeros (and the results that look like it), promotions
    // without '=', rest-of-line comments, escape lines, suffixes, NAGs,
    // results and bytes that are not ASCII.
    EXPECT_EQ(movesOf("1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0 0-1"),
              "1.e2e4 1...e7e5 2.g1f3 2...b8c6 3.f1c4 3...f8c5 4.e1g1 4...g8f6 5.d2d3 5...e8g8");
    EXPECT_EQ(movesOf("1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. 0-0-0 O-O-O 1-0"),
              "1.d2d4 1...d7d5 2.b1c3 2...b8c6 3.c1f4 3...c8f5 4.d1d2 4...d8d7 5.e1c1 5...e8c8");
    EXPECT_EQ(movesOf("1. e4 ; the king's pawn\n1... e5 $2\n% an escape line: b4 b5\n2. Nf3!? Nc6?! 3. Bb5+- *"),
              "1.e2e4 {the king's pawn} 1...e7e5 $2 2.g1f3 2...b8c6 3.f1b5");
    EXPECT_EQ(movesOf("1. e4 {Schöne Eröffnung ♔} e5 « 2. Nf3 » 1/2-1/2"),
              "1.e2e4 {Schöne Eröffnung ♔} 1...e7e5 2.g1f3");
    GamePtr game = gameFromText("[Event \"x\"]\n[SetUp \"1\"]\n[FEN \"8/4P2k/8/8/8/8/6p1/K7 w - - 0 1\"]\n\n"
                                "1. e8Q g1=N 2. Qe4+ *");
    EXPECT_EQ(treeText(game->firstMove), "1.e7e8q 1...g2g1n 2.e8e4");
    EXPECT_EQ(movesOf("1. e4 d5 2. e5 f5 3. exf6 e.p. Nxf6 4. d4 *"),
              "1.e2e4 1...d7d5 2.e4e5 2...f7f5 3.e5f6 3...g8f6 4.d2d4");
    // Several comments on one move: the last one stays.
    EXPECT_EQ(movesOf("1. e4 {first} {second} e5"), "1.e2e4 {second} 1...e7e5");
    // A comment before the first move has no move to go with.
    EXPECT_EQ(movesOf("{opening} 1. e4 e5"), "1.e2e4 1...e7e5");
}

TEST_F(PgnReader, MoveNumbersAndPositionsFollowTheMoves)
{
    const Position start = pgn_test::positionOf(INITIAL_POSITION_FEN);
    MoveNode* first = parseMovetextAt("1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 *", &start);
    ASSERT_NE(first, nullptr);
    static SearchThread replay;
    ASSERT_EQ(setupFromFen(&replay, INITIAL_POSITION_FEN), 0);
    int ply = 0;
    for (const MoveNode* node = first; node != nullptr; node = node->next, ++ply) {
        EXPECT_EQ(node->position.hashValue, replay.position.hashValue) << ply;
        EXPECT_EQ(node->position.moveNumber, 1 + ply / 2) << ply;
        EXPECT_EQ(node->position.halfMoveClock, replay.position.halfMoveClock) << ply;
        playMove(&replay, getNodeMove(node));
        const Position after = replay.position;
        setupFromPosition(&replay, &after);
    }
    EXPECT_EQ(ply, 10);
    freeMoveTree(first);
}

TEST_F(PgnReader, LongGamesAreReadWithoutDeepCalls)
{
    // 10000 plies of knights going back and forth.
    std::string movetext;
    for (int i = 1; i <= 2500; ++i) {
        movetext += std::to_string(2 * i - 1) + ". Nf3 Nf6 " + std::to_string(2 * i) + ". Ng1 Ng8 ";
    }
    const Position start = pgn_test::positionOf(INITIAL_POSITION_FEN);
    MoveNode* first = parseMovetextAt(movetext.c_str(), &start);
    int count = 0;
    const MoveNode* last = nullptr;
    for (const MoveNode* node = first; node != nullptr; node = node->next) {
        ++count;
        last = node;
    }
    EXPECT_EQ(count, 10000);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->position.moveNumber, 5000);
    freeMoveTree(first);
}

// A move with 200,000 NAGs, or with 100,000 alternatives, is read in time
// linear in their number: well under the bound, where joining each NAG to a
// copy of the ones before it, or walking the chain for each alternative,
// took 10 s and more.
TEST_F(PgnReader, ManyNagsAndAlternativesOfOneMoveAreReadInLinearTime)
{
    if (!perft::fastBuild) GTEST_SKIP() << "timed in optimised builds only";
    const Position start = pgn_test::positionOf(INITIAL_POSITION_FEN);
    const auto secondsToRead = [&start](const std::string& movetext, MoveNode** first) {
        const auto begin = std::chrono::steady_clock::now();
        *first = parseMovetextAt(movetext.c_str(), &start);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };

    constexpr int NAGS = 200000;
    std::string movetext = "1. e4";
    std::string nags;
    for (int i = 0; i < NAGS; ++i) {
        const std::string nag = '$' + std::to_string(i % 256);
        movetext += ' ';
        movetext += nag;
        if (i > 0) nags += ' ';
        nags += nag;
    }
    movetext += " e5 *";
    MoveNode* first = nullptr;
    EXPECT_LT(secondsToRead(movetext, &first), 2.0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->nag, nullptr);
    EXPECT_TRUE(first->nag == nags) << "the NAG text differs";
    EXPECT_EQ(lineText(first), "e2e4 e7e5");
    freeMoveTree(first);

    constexpr int ALTERNATIVES = 100000;
    const char* const moves[] = {"d4", "c4", "Nf3", "b3"};
    const char* const coordinates[] = {"d2d4", "c2c4", "g1f3", "b2b3"};
    movetext = "1. e4 e5 2. Nf3";
    for (int i = 0; i < ALTERNATIVES; ++i) movetext += std::string(" (2. ") + moves[i % 4] + ")";
    movetext += " Nc6 *";
    EXPECT_LT(secondsToRead(movetext, &first), 2.0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lineText(first), "e2e4 e7e5 g1f3 b8c6");
    int count = 0;
    bool inOrder = true;
    for (const MoveNode* node = first->next->next->variation; node != nullptr; node = node->variation, ++count) {
        inOrder = inOrder && coordinateText(getNodeMove(node)) == coordinates[count % 4] &&
                  node->parent == first->next && node->next == nullptr;
    }
    EXPECT_EQ(count, ALTERNATIVES);
    EXPECT_TRUE(inOrder) << "the alternatives, their order or their parent differ";
    freeMoveTree(first);
}

TEST_F(PgnReader, Tags)
{
    const std::string text =
        "[WhiteElo \"2700\"]\n[White \"Müller, Hans\"]\n[Event \"100% \\\"Open\\\"\"]\n"
        "[Site \"]\n[Round]\n[Date \"2024.01.02\"]\n[ECO \"\"]\n\n1. e4 {[Black \"in a comment\"]} *";
    EXPECT_EQ(tagOf(text, "White"), "Müller, Hans");  // not the WhiteElo value
    EXPECT_EQ(tagOf(text, "WhiteElo"), "2700");
    EXPECT_EQ(tagOf(text, "Event"), "100% \\\"Open\\\"");
    EXPECT_EQ(tagOf(text, "Site"), "");   // the quote directly followed by ']'
    EXPECT_EQ(tagOf(text, "Round"), "");  // no value: the next tag's is not taken
    EXPECT_EQ(tagOf(text, "Date"), "2024.01.02");
    EXPECT_EQ(tagOf(text, "ECO"), "");
    EXPECT_EQ(tagOf(text, "Termination"), "");
    EXPECT_EQ(tagOf(text, "Black"), "in a comment");  // a plain search, as documented
    EXPECT_EQ(tagOf("[Event \"unclosed", "Event"), "");
    EXPECT_EQ(tagOf("[Event", "Event"), "");
    EXPECT_EQ(tagOf("[Ev", "Event"), "");
    // A value over the field is cut to 255 characters.
    const std::string longValue(1000, 'v');
    EXPECT_EQ(tagOf("[Event \"" + longValue + "\"]", "Event"), std::string(255, 'v'));
}

// The tags are those of the tag section; a tag quoted in the movetext, in
// a comment or an escape line, is none.
TEST_F(PgnReader, TagsComeFromTheTagSectionOnly)
{
    GamePtr game = gameFromText(
        "[Event \"e\"]\n%[White \"escaped\"]\n[Black \"b\"]\n\n1. e4 "
        "{[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 7\"] [Result \"1-0\"]} e5 ; [Site \"s\"]\n"
        "% [Round \"7\"]\n2. Nf3 {[ECO \"C40\"]} *");
    EXPECT_STREQ(game->Event, "e");
    EXPECT_STREQ(game->Black, "b");
    for (const char* empty : {game->White, game->FEN, game->Result, game->Site, game->Round, game->ECO}) {
        EXPECT_STREQ(empty, "");
    }
    EXPECT_EQ(treeText(game->firstMove), "1.e2e4 {[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 7\"] "
                                         "[Result \"1-0\"]} 1...e7e5 {[Site \"s\"]} 2.g1f3 {[ECO \"C40\"]}");
    // Tags indented with blanks and tabs are tags.
    game = gameFromText("[Event \"e\"]\n  [Site \"s\"]\n\t[Round \"r\"]\n\n1. d4 *");
    EXPECT_STREQ(game->Site, "s");
    EXPECT_STREQ(game->Round, "r");
    EXPECT_EQ(lineText(game->firstMove), "d2d4");
}

TEST_F(PgnReader, GameTextsAndStartingPositions)
{
    // CR LF line ends.
    GamePtr game = gameFromText("[Event \"crlf\"]\r\n[Result \"1-0\"]\r\n\r\n1. e4 e5\r\n2. Nf3 1-0");
    EXPECT_STREQ(game->Event, "crlf");
    EXPECT_STREQ(game->Result, "1-0");
    EXPECT_EQ(lineText(game->firstMove), "e2e4 e7e5 g1f3");
    // Classic Mac line ends, a lone CR: between the tags and the moves, and
    // at the end of an escape line.
    game = gameFromText("[Event \"mac\"]\r[Result \"1-0\"]\r\r1. e4 e5\r% 2. Nf3 Nc6\r2. Nc3 Nf6 ; a comment\r"
                        "3. Bc4 1-0");
    EXPECT_STREQ(game->Event, "mac");
    EXPECT_STREQ(game->Result, "1-0");
    EXPECT_EQ(treeText(game->firstMove), "1.e2e4 1...e7e5 2.b1c3 2...g8f6 {a comment} 3.f1c4");
    // No empty line before the moves, as some programs write.
    game = gameFromText("[Event \"tight\"]\n[Result \"*\"]\n1. d4 d5 *");
    EXPECT_EQ(lineText(game->firstMove), "d2d4 d7d5");
    // Tags only.
    game = gameFromText("[Event \"no moves\"]\n[Result \"*\"]");
    EXPECT_EQ(game->movetext, nullptr);
    EXPECT_EQ(game->firstMove, nullptr);
    game = gameFromText("[Event \"empty movetext\"]\n\n   \n");
    EXPECT_EQ(game->firstMove, nullptr);
    // SetUp other than "1" without a FEN starts from the initial position.
    game = gameFromText("[SetUp \"0\"]\n\n1. e4 *");
    EXPECT_EQ(lineText(game->firstMove), "e2e4");
    // SetUp with a FEN uses the FEN; Black to move begins with Black's move.
    game = gameFromText("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 30\"]\n\n30... Kd7 31. e4 *");
    ASSERT_NE(game->firstMove, nullptr);
    EXPECT_EQ(treeText(game->firstMove), "30...e8d7 31.e2e4");
    // SetUp "0" is the initial position whatever the FEN says.
    game = gameFromText("[SetUp \"0\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. Nf3 *");
    EXPECT_EQ(lineText(game->firstMove), "g1f3");
    // A FEN without SetUp, as some writers leave it out, still sets the position up.
    game = gameFromText("[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. Kd2 *");
    EXPECT_EQ(lineText(game->firstMove), "e1d2");
    // The moves of a refused FEN are kept as text but not played, not even
    // those legal in the initial position.
    for (const char* moves : {"1. e4 *", "1. Rxd5 *"}) {
        game = gameFromText(std::string("[SetUp \"1\"]\n[FEN \"not a position\"]\n\n") + moves);
        EXPECT_EQ(game->firstMove, nullptr) << moves;
        ASSERT_NE(game->movetext, nullptr);
        EXPECT_STREQ(game->movetext, moves);
    }
}

// Runs body in a child with the given standard input and its standard output
// and error in one pipe; a child that waits longer than the limit is killed.
struct ChildResult {
    int exitCode = -1;
    bool killed = false;
    std::string out;
};

ChildResult runInChild(const std::function<void()>& body, int inputFd)
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        dup2(inputFd, STDIN_FILENO);
        alarm(20);
        body();
        _exit(0);
    }
    close(pipeFds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.killed = WIFSIGNALED(status);
    return result;
}

void readIllegalGame()
{
    commandLineOptions.uciMode = 0;
    GamePtr game = gameFromText("[Event \"x\"]\n\n1. e4 e5 2. Nf6 Nc6 *");
}

TEST_F(PgnReader, IllegalMoveEndsTheProgramAtOnceWithoutATerminal)
{
    // A pipe that is never written: waiting on it would hang until the alarm.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const ChildResult result = runInChild(readIllegalGame, input[0]);
    close(input[0]);
    close(input[1]);
    EXPECT_FALSE(result.killed) << result.out;
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out.rfind("### Illegal move: Nf6 Nc6 *\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("White to move"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Hit RETURN"), std::string::npos) << result.out;
}

TEST_F(PgnReader, IllegalMoveWaitsForReturnOnATerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // The RETURN is typed before the program asks for it.
    ASSERT_EQ(write(master, "\n", 1), 1);
    const ChildResult result = runInChild(readIllegalGame, terminal);
    close(terminal);
    close(master);
    EXPECT_FALSE(result.killed) << result.out;
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.out.find("### Illegal move: Nf6 Nc6 *\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nProgram halted. Hit RETURN to continue."), std::string::npos) << result.out;
}

TEST_F(PgnReader, UnreadableTokensStopLikeIllegalMoves)
{
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    for (const char* movetext : {"1. e4 e5 2. Nf", "1. e4 e5 2. 0-0", "1. e4 e5 2. exd5"}) {
        const ChildResult result = runInChild(
            [movetext] {
                commandLineOptions.uciMode = 0;
                GamePtr game = gameFromText(std::string("[Event \"x\"]\n\n") + movetext);
            },
            input[0]);
        EXPECT_EQ(result.exitCode, 255) << movetext << "\n" << result.out;
        EXPECT_EQ(result.out.rfind("### Illegal move: ", 0), 0u) << result.out;
    }
    close(input[0]);
    close(input[1]);
}

}  // namespace
