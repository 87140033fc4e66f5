/*
 * Compares the text that the PGN writer produces, character for character, with the expected text.
 * Most tests build a game by reading PGN text with gameFromText, write it out with writeMovetext
 * or gameToText, and check the result, so they rely on the reader as well as the writer. The round
 * trip goes one step further and reads the written text again. The last test fills a game from the
 * principal variation of a SearchThread instead of from text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "board/fen.h"
#include "frontend/pgn_writer.h"
#include "pgn_test_support.h"

namespace {

using pgn_test::gameFromText;
using pgn_test::GamePtr;
using pgn_test::lineText;
using pgn_test::ownedText;
using pgn_test::treeText;

struct PgnWriter : pgn_test::PgnTest {};

// Puts a tag and an empty line before the movetext so that it is read as a whole game from the
// initial position. A result inside the movetext is not carried over: the text ends with the
// result argument, and with nothing after the last move when that is empty.
std::string movetextOf(const std::string& movetext, const char* result = "")
{
    GamePtr game = gameFromText("[Event \"x\"]\n\n" + movetext);
    return ownedText(writeMovetext(game->firstMove, result));
}

TEST_F(PgnWriter, Tags)
{
    GamePtr game = pgn_test::newGame();
    snprintf(game->Termination, GAME_TAG_SIZE, "normal");
    // The doubled signs are for snprintf here; the field holds "100% %s %d". The writer must copy
    // that as plain text and not use it as a format.
    snprintf(game->Event, GAME_TAG_SIZE, "100%% %%s %%d");
    snprintf(game->Result, GAME_TAG_SIZE, "1/2-1/2");
    // 255 characters fill the field up to its terminating zero, the longest value it can hold.
    snprintf(game->White, GAME_TAG_SIZE, "%s", std::string(255, 'w').c_str());
    // The tags were set in another order, Termination first; the writer uses its own fixed order
    // and leaves out the tags that are empty.
    EXPECT_EQ(ownedText(writeTags(game.get())), "[Event \"100% %s %d\"]\n[White \"" + std::string(255, 'w') +
                                                    "\"]\n[Result \"1/2-1/2\"]\n[Termination \"normal\"]\n");
    char line[GAME_TAG_SIZE + 32];
    EXPECT_STREQ(writeTag("Site", "", line), "");
    EXPECT_STREQ(writeTag("Site", "here", line), "[Site \"here\"]\n");
    // A game without moves: its tags, the empty line and its result.
    EXPECT_EQ(ownedText(gameToText(game.get())), "[Event \"100% %s %d\"]\n[White \"" + std::string(255, 'w') +
                                                     "\"]\n[Result \"1/2-1/2\"]\n[Termination \"normal\"]\n\n1/2-1/2");
    // Without tags, moves or a result, only the empty line that separates the two sections
    // remains.
    GamePtr bare = pgn_test::newGame();
    EXPECT_EQ(ownedText(gameToText(bare.get())), "\n");
}

TEST_F(PgnWriter, Movetext)
{
    EXPECT_EQ(movetextOf("1. e4 e5 2. Nf3 {best} (2. Bc4 $1 $14) Nc6 1-0", "1-0"),
              "1. e4 e5 2. Nf3 {best} (2. Bc4 $1 $14) 2... Nc6 1-0");
    // NAG before comment; alternatives of one move nested; Black renumbered
    // after each variation.
    EXPECT_EQ(movetextOf("1. e4 e5 $2 {weak} (1... c5 $1) (1... e6) 2. Nf3 (2. f4 exf4) 2... Nc6"),
              "1. e4 e5 $2 {weak} (1... c5 $1 (1... e6)) 2. Nf3 (2. f4 exf4) 2... Nc6");
    // An alternative written right after the move it replaces, before the rest of its line.
    EXPECT_EQ(movetextOf("1. e4 (1. d4 d5) (1. c4 c5) e5"), "1. e4 (1. d4 (1. c4 c5) 1... d5) 1... e5");
    // The first number and the side come from the FEN: move 30 with Black to move gives "30...",
    // and White's next move is 31.
    GamePtr black = gameFromText("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 7 30\"]\n\n30... Kd7 31. e4 Ke6 *");
    EXPECT_EQ(ownedText(writeMovetext(black->firstMove, "*")), "30... Kd7 31. e4 Ke6 *");
    // The braces that a ';' comment may hold are written as parentheses.
    EXPECT_EQ(movetextOf("1. e4 ;a } b {c\n1... e5 ;{}\n"), "1. e4 {a ) b (c} e5 {()}");
    // A null first move is valid input and leaves just the result.
    EXPECT_EQ(ownedText(writeMovetext(nullptr, "")), "");
    EXPECT_EQ(ownedText(writeMovetext(nullptr, "*")), "*");
}

TEST_F(PgnWriter, LinesStayWithinTheWidth)
{
    std::string movetext;
    for (int i = 1; i <= 60; ++i) {
        // Each round brings the main line's knights home again, so the moves stay legal however
        // often it is repeated. Comments, NAGs and variations are mixed in to give the line
        // breaking different kinds of token.
        movetext += std::to_string(2 * i - 1) + ". Nf3 {a comment} Nf6 $1 " + std::to_string(2 * i) + ". Ng1 (" +
                    std::to_string(2 * i) + ". Nc3 Nc6) Ng8 ";
    }
    const std::string text = movetextOf(movetext, "*");
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // getline drops the line end, so the width is that of the visible text.
        EXPECT_LE(line.size(), size_t(PGN_LINE_WIDTH)) << line;
        ++count;
    }
    // Guards against a text that passes the width check only because it is short or empty.
    EXPECT_GT(count, 20);
    EXPECT_EQ(text.back(), '*');
}

// Read, write, read again: the same records; writing again gives the same text.
TEST_F(PgnWriter, RoundTrip)
{
    // Between them the games cover nested variations, a start with Black to move, promotions with
    // and without capture, en passant, castling, and a game without moves.
    const char* games[] = {
        "[Event \"Round trip\"]\n[Site \"Here\"]\n[Date \"2024.05.06\"]\n[Round \"3\"]\n[White \"Ünal\"]\n"
        "[Black \"Brown\"]\n[Result \"1-0\"]\n[WhiteElo \"2500\"]\n[ECO \"C50\"]\n\n"
        "1. e4 e5 2. Nf3 {best} (2. Bc4 $1 $14 {also good} (2. d4 exd4 3. c3 (3. Qxd4 Nc6 4. Qe3) dxc3) 2... Nf6) "
        "(2. f4 exf4 3. Nf3) 2... Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O 6. Bg5 h6 7. Bxf6 Qxf6 "
        "8. Nc3 d6 9. Nd5 Qd8 10. c3 a6 $6 11. b4 Ba7 12. a4 Be6 13. b5 axb5 14. axb5 Ne7 1-0",
        "[Event \"Promotions\"]\n[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"1n1n4/2P1P3/8/k7/8/8/6p1/4K2R b K - 0 40\"]\n\n"
        "40... gxh1=Q+ (40... g1=N $5 41. exd8=Q) 41. Kd2 Qa1 42. e8=N (42. cxb8=R Qa2+) 42... Nc6 43. c8=B *",
        "[Event \"En passant\"]\n[Result \"*\"]\n\n1. e4 a6 2. e5 d5 3. exd6 cxd6 4. d4 a5 5. d5 e5 6. dxe6 Bxe6 *",
        "[Event \"No moves\"]\n[Result \"*\"]\n\n*",
    };
    for (const char* source : games) {
        GamePtr first = gameFromText(source);
        const std::string written = ownedText(gameToText(first.get()));
        GamePtr second = gameFromText(written);
        EXPECT_EQ(treeText(second->firstMove), treeText(first->firstMove)) << written;
        EXPECT_EQ(treeText(second->firstMove).find("wrong"), std::string::npos);
        for (int i = 0; i < GAME_TAG_COUNT; ++i)
            EXPECT_STREQ(gameTagField(second.get(), i), gameTagField(first.get(), i)) << GAME_TAG_NAMES[i];
        // The first written text may differ in layout from the source, but from then on it must
        // not change.
        EXPECT_EQ(ownedText(gameToText(second.get())), written);
    }
    // The second alternative to 2. Nf3, 2. f4, stands beside 2. Bc4 in the source but is written
    // inside 2. d4: the alternatives form the chain Bc4, d4, f4, and each is nested in the one
    // before it.
    GamePtr first = gameFromText(games[0]);
    EXPECT_EQ(ownedText(gameToText(first.get())),
              "[Event \"Round trip\"]\n[Site \"Here\"]\n[Date \"2024.05.06\"]\n[Round \"3\"]\n[White \"Ünal\"]\n"
              "[Black \"Brown\"]\n[Result \"1-0\"]\n[WhiteElo \"2500\"]\n[ECO \"C50\"]\n\n"
              "1. e4 e5 2. Nf3 {best} (2. Bc4 $1 $14 {also good} (2. d4 (2. f4 exf4 3. Nf3)\n"
              "2... exd4 3. c3 (3. Qxd4 Nc6 4. Qe3) 3... dxc3) 2... Nf6) 2... Nc6 3. Bc4 Bc5\n"
              "4. O-O Nf6 5. d3 O-O 6. Bg5 h6 7. Bxf6 Qxf6 8. Nc3 d6 9. Nd5 Qd8 10. c3 a6 $6\n"
              "11. b4 Ba7 12. a4 Be6 13. b5 axb5 14. axb5 Ne7 1-0");
}

TEST_F(PgnWriter, GameFromPrincipalVariation)
{
    static SearchThread thread;
    ASSERT_EQ(setupFromFen(&thread, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"), 0);
    const char* moves[] = {"f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5", "a4b3", "d7d6"};
    thread.pv.length = 10;
    for (int i = 0; i < 10; ++i) thread.pv.moves[i] = toPackedMove(pgn_test::coordinateMove(moves[i]));
    GamePtr game = pgn_test::newGame();
    snprintf(game->Event, GAME_TAG_SIZE, "kept");
    gameFromPv(&thread, game.get());
    EXPECT_STREQ(game->Event, "kept");
    EXPECT_STREQ(game->SetUp, "1");
    EXPECT_STREQ(game->FEN, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    // The numbers start at 3, as in the FEN. Only eight of the ten moves are written, although
    // a4b3 and d7d6 are legal too.
    EXPECT_EQ(ownedText(writeMovetext(game->firstMove, "")), "3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5");
    // The moves stop at the first one that is not legal.
    thread.pv.moves[3] = toPackedMove(pgn_test::coordinateMove("g8g6"));
    // Filling the same game again replaces its earlier moves: the line of eight becomes the three
    // before g8g6, which no knight can play.
    gameFromPv(&thread, game.get());
    EXPECT_EQ(lineText(game->firstMove), "f1b5 a7a6 b5a4");
}

}  // namespace
