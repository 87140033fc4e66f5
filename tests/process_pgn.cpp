// The PGN layer against the outside world and at scale: games of the engine
// against itself written by our writer are indexed and read back move for
// move, pgn-extract reads them without a complaint, and what pgn-extract
// writes from them reads back move for move; files as other tools leave them
// index as pgn-extract reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/startup.h"
#include "pgn_test_support.h"
#include "process_runner.h"
#include "tools/support/pgn_games.h"

namespace {

using pgn_test::GamePtr;
using pgn_test::ownedText;
using pgn_test::treeText;

// Start-up is shared by the suite, while each test gets a directory of its own.
struct PgnOutside : ::testing::Test {
    static void SetUpTestSuite()
    {
        // The suite set-up can run more than once in a process, for example with --gtest_repeat;
        // the flag keeps the start-up from being repeated.
        static bool done = false;
        if (!done) {
            // The whole start-up: the self-play games need the evaluation.
            initializeProgram();
            done = true;
        }
        // Outside the guard, so it is set again at each suite set-up.
        commandLineOptions.uciMode = 0;
    }
    void SetUp() override { directory = makeTestDirectory(); }
    void TearDown() override
    {
        // A test may have written only one of the two files, so the result of unlink is ignored.
        for (const char* name : {"/ours.pgn", "/theirs.pgn"}) unlink((directory + name).c_str());
        removeTestDirectory(directory);
    }
    std::string directory;
};

std::vector<GamePtr> selfPlayGames(int count)
{
    auto player = std::make_unique<pgn_games::Player>();
    // Seeded once with a constant before the first game, so each call starts from the same random
    // state.
    player->random.state = 0x9E3779B97F4A7C15ULL;
    std::vector<GamePtr> games;
    for (int i = 0; i < count; ++i) games.emplace_back(pgn_games::playGame(*player, i + 1));
    return games;
}

// Games as a PGN file: each game's text, an empty line between games.
void writeGames(const std::string& path, const std::vector<GamePtr>& games)
{
    FILE* file = fopen(path.c_str(), "wb");
    // A fatal assertion leaves only this function, which therefore returns void; the calling test
    // goes on and fails when it opens or counts the games.
    ASSERT_NE(file, nullptr);
    for (const GamePtr& game : games) {
        const std::string text = ownedText(gameToText(game.get()));
        fprintf(file, "%s\n\n", text.c_str());
    }
    fclose(file);
}

// The tree without the blanks that another writer puts inside comments.
std::string normalized(const std::string& tree)
{
    // Line feeds become blanks, runs of blanks become one, and blanks just inside braces or at the
    // start go. A comment "{ good", line feed, "move }" turns into "{good move}".
    std::string out;
    for (size_t i = 0; i < tree.size(); ++i) {
        const char c = tree[i] == '\n' ? ' ' : tree[i];
        if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '{')) continue;
        // One pop_back is enough, because the line above never lets two blanks follow each other.
        if (c == '}' && !out.empty() && out.back() == ' ') out.pop_back();
        out += c;
    }
    return out;
}

// The first executable path wins; an empty result means none was found, and the caller skips its
// test.
std::string findPgnExtract()
{
    for (const char* path : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract", "/usr/local/bin/pgn-extract"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

// pgn-extract copies the games of one file into another (-s: quietly) and
// must take them without a word.
void expectPgnExtractCopies(const std::string& pgnExtract, const std::string& from, const std::string& to,
                            const std::string& context = "")
{
    ProcessOptions options;
    options.arguments = {"-s", "-o" + to, from};
    const ProcessResult result = runProcess(pgnExtract, options);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0) << context;
    EXPECT_EQ(result.err, "") << context;
    EXPECT_EQ(result.out, "") << context;
}

// The comments of a line, trimmed (pgn-extract pads them with blanks).
std::vector<std::string> commentsOf(const MoveNode* node)
{
    std::vector<std::string> comments;
    for (; node != nullptr; node = node->next) {
        if (node->comment == nullptr) continue;
        std::string comment = node->comment;
        comment.erase(0, comment.find_first_not_of(' '));
        comment.erase(comment.find_last_not_of(' ') + 1);
        comments.push_back(comment);
    }
    return comments;
}

// Comments with braces, as ';' comments hold them, are written so that our
// index and reader and pgn-extract all read the same comments, and the
// games behind them.
TEST_F(PgnOutside, CommentsWithBracesReadTheSameEverywhere)
{
    struct Case {
        const char* movetext;
        const char* written;
        std::vector<std::string> comments;
    };
    const Case cases[] = {
        {"1. e4 ;a } b\n1... e5 ;}{\n2. Nf3 ;{a} and }} {{\n2... Nc6 {plain} *",
         "1. e4 {a ) b} e5 {)(} 2. Nf3 {(a) and )) ((} Nc6 {plain} *",
         {"a ) b", ")(", "(a) and )) ((", "plain"}},
        // The game index would read a comment that ends in "{" as open.
        {"1. e4 ;ends in {\n*", "1. e4 {ends in (} *", {"ends in ("}},
        {"1. d4 {after} d5 *", "1. d4 {after} d5 *", {"after"}},
    };
    std::vector<GamePtr> games;
    for (const Case& c : cases) {
        games.push_back(pgn_test::gameFromText(std::string("[Event \"e\"]\n[Result \"*\"]\n\n") + c.movetext));
        // The text is checked first: a stray '}' would stop our reader below.
        ASSERT_EQ(ownedText(writeMovetext(games.back()->firstMove, "*")), c.written);
    }

    const std::string ours = directory + "/ours.pgn";
    writeGames(ours, games);
    const auto expectGames = [&](const std::string& path) {
        PgnFile file;
        ASSERT_EQ(openPgnFile(&file, path.c_str()), 0);
        EXPECT_EQ(file.gameCount, PgnOffset(games.size())) << path;
        for (PgnOffset n = 1; n <= file.gameCount && n <= PgnOffset(games.size()); ++n) {
            GamePtr read(readPgnGame(&file, n));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(commentsOf(read->firstMove), cases[n - 1].comments) << path << " " << n;
            EXPECT_EQ(pgn_test::lineText(read->firstMove), pgn_test::lineText(games[n - 1]->firstMove)) << path;
        }
        closePgnFile(&file);
    };
    expectGames(ours);

    const std::string pgnExtract = findPgnExtract();
    if (pgnExtract.empty()) GTEST_SKIP() << "pgn-extract is not installed (make deps installs it)";
    const std::string theirs = directory + "/theirs.pgn";
    ASSERT_NO_FATAL_FAILURE(expectPgnExtractCopies(pgnExtract, ours, theirs));
    expectGames(theirs);
}

// Files as other tools leave them, indexed as pgn-extract reads them: games
// joined with cat (LF, CR LF, classic Mac CR, a byte order mark at each
// file's start), escape lines, tag values that hold a '{', text before the
// first game's tags, and games cut before their result with the next game's
// tags at once.
TEST_F(PgnOutside, JoinedFilesAndEscapeLinesIndexAsPgnExtractReadsThem)
{
    const std::string pgnExtract = findPgnExtract();
    if (pgnExtract.empty()) GTEST_SKIP() << "pgn-extract is not installed (make deps installs it)";
    struct Game {
        const char* tags;
        const char* moves;
        const char* result;
    };
    const Game games[] = {
        {"[Event \"D {\"]\n[Site \"a \\\" b\"]\n[Result \"*\"]\n", "1. g3", "*"},
        {"[Event \"A\"]\n[Result \"1-0\"]\n", "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7#", "1-0"},
        {"[Event \"B\"]\n[Result \"1/2-1/2\"]\n", "1. d4 d5\n% a note {\n2. c4", "1/2-1/2"},
        {"[Event \"C\"]\n[Result \"*\"]\n", "1. c4 (1. Nf3 0-1) e5", "*"},
    };
    std::string cat;
    std::string crLfWithMarks;
    std::string escaped = "% {\n";
    std::string cut;
    for (const Game& game : games) {
        const std::string text = std::string(game.tags) + "\n" + game.moves + " " + game.result + "\n";
        cat += text;
        escaped += text + "\n%{\n";
        crLfWithMarks += "\xEF\xBB\xBF";
        for (const char c : text) crLfWithMarks += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cut += std::string(game.tags) + "\n" + game.moves + "\n";
    }
    // pgn-extract drops a last game without a result; the others it keeps.
    cut += std::string(games[3].result) + "\n";
    std::string mac = cat;
    std::replace(mac.begin(), mac.end(), '\n', '\r');
    const std::string ours = directory + "/ours.pgn";
    const std::string theirs = directory + "/theirs.pgn";
    const auto write = [&ours](const std::string& content) {
        FILE* out = fopen(ours.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(content.data(), 1, content.size(), out);
        fclose(out);
    };
    // Our reading of the joined file, game by game, is the standard.
    ASSERT_NO_FATAL_FAILURE(write(cat));
    std::vector<std::string> trees;
    PgnFile catFile;
    ASSERT_EQ(openPgnFile(&catFile, ours.c_str()), 0);
    ASSERT_EQ(catFile.gameCount, 4);
    for (PgnOffset n = 1; n <= catFile.gameCount; ++n) trees.push_back(treeText(GamePtr(readPgnGame(&catFile, n))->firstMove));
    closePgnFile(&catFile);

    for (const std::string& content :
         {cat, crLfWithMarks, escaped, mac, "{Suite, version 2}\n" + cat, "; a suite\n$1\n" + mac, cut}) {
        ASSERT_NO_FATAL_FAILURE(write(content));
        if (content == cut) {
            // pgn-extract warns of each missing result and keeps no moves of
            // such a game: its count and tags are compared below.
            ProcessOptions options;
            options.arguments = {"-s", "-o" + theirs, ours};
            const ProcessResult result = runProcess(pgnExtract, options);
            ASSERT_TRUE(result.started);
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_NE(result.err.find("Missing result"), std::string::npos) << result.err;
        } else {
            ASSERT_NO_FATAL_FAILURE(expectPgnExtractCopies(pgnExtract, ours, theirs, content));
        }

        PgnFile ourFile;
        PgnFile theirFile;
        ASSERT_EQ(openPgnFile(&ourFile, ours.c_str()), 0);
        ASSERT_EQ(openPgnFile(&theirFile, theirs.c_str()), 0);
        EXPECT_EQ(theirFile.gameCount, 4) << content;
        EXPECT_EQ(ourFile.gameCount, theirFile.gameCount) << content;
        // Two games read as one would stop the reader on the second's tags.
        for (PgnOffset n = 1; ourFile.gameCount == theirFile.gameCount && n <= ourFile.gameCount; ++n) {
            GamePtr ourGame(readPgnGame(&ourFile, n));
            GamePtr theirGame(readPgnGame(&theirFile, n));
            EXPECT_STREQ(ourGame->Event, theirGame->Event);
            EXPECT_EQ(treeText(ourGame->firstMove), trees[n - 1]) << content;
            if (content != cut) {
                EXPECT_EQ(treeText(theirGame->firstMove), trees[n - 1]) << content;
            }
        }
        closePgnFile(&ourFile);
        closePgnFile(&theirFile);
    }
}

TEST_F(PgnOutside, SelfPlayFileIsIndexedAndReadBack)
{
    const int count = perft::fastBuild ? 3000 : 150;
    const std::vector<GamePtr> games = selfPlayGames(count);
    const std::string path = directory + "/ours.pgn";
    writeGames(path, games);
    PgnFile file;
    ASSERT_EQ(openPgnFile(&file, path.c_str()), 0);
    ASSERT_EQ(file.gameCount, count);
    int moves = 0;
    int variations = 0;
    // Reading from the last game to the first makes each lookup depend on the index, not on where
    // the previous read stopped.
    for (int n = count; n >= 1; --n) {
        GamePtr read(readPgnGame(&file, n));
        ASSERT_NE(read, nullptr);
        // Game numbers start at 1 and the vector at 0, so game 1 is games[0].
        const GameRecord& original = *games[n - 1];
        const std::string tree = treeText(original.firstMove);
        ASSERT_EQ(treeText(read->firstMove), tree) << "game " << n;
        for (int i = 0; i < GAME_TAG_COUNT; ++i)
            EXPECT_STREQ(gameTagField(read.get(), i), gameTagField(&original, i)) << n << " " << GAME_TAG_NAMES[i];
        // Follows next alone, so moves inside variations are not counted, and a node with a
        // variation counts once.
        for (const MoveNode* node = read->firstMove; node != nullptr; node = node->next) {
            ++moves;
            if (node->variation != nullptr) ++variations;
        }
    }
    closePgnFile(&file);
    // Guards against a comparison of nearly empty games: 150 games must give more than 6000 moves
    // and more than 150 nodes with a variation.
    EXPECT_GT(moves, count * 40);
    EXPECT_GT(variations, count);
}

TEST_F(PgnOutside, PgnExtractReadsOurGamesAndWeReadItsOutput)
{
    const std::string pgnExtract = findPgnExtract();
    if (pgnExtract.empty()) GTEST_SKIP() << "pgn-extract is not installed (make deps installs it)";
    std::vector<GamePtr> games = selfPlayGames(perft::fastBuild ? 300 : 40);
    for (const char* source : {
             "[Event \"Variations\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 {best} (2. Bc4 $1 $14 {also} (2. d4 exd4 "
             "3. c3 (3. Qxd4 Nc6 4. Qe3) dxc3) 2... Nf6) (2. f4 exf4 3. Nf3) 2... Nc6 3. Bc4 Bc5 4. O-O Nf6 "
             "5. d3 O-O 6. Bg5 h6 1-0",
             "[Event \"Promotions\"]\n[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"1n1n4/2P1P3/8/k7/8/8/6p1/4K2R b K - 0 "
             "40\"]\n\n"
             "40... gxh1=Q+ (40... g1=N $5 41. exd8=Q) 41. Kd2 Qa1 42. e8=N (42. cxb8=R Qa2+) 42... Nc6 43. c8=B *",
             "[Event \"En passant\"]\n[Result \"*\"]\n\n1. e4 a6 2. e5 d5 3. exd6 cxd6 4. d4 a5 5. d5 e5 6. dxe6 Bxe6 "
             "*",
             "[Event \"Mate\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0",
             "[Event \"Disambiguation\"]\n[Result \"*\"]\n[SetUp \"1\"]\n"
             "[FEN \"r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1\"]\n\n"
             "1... Qb4xc3 (1... Q2xc3) (1... Qdxc3) (1... Ndc8) 2. Rxe7+ Kxe7 *",
         }) {
        games.push_back(pgn_test::gameFromText(source));
    }
    const std::string ours = directory + "/ours.pgn";
    const std::string theirs = directory + "/theirs.pgn";
    writeGames(ours, games);

    ASSERT_NO_FATAL_FAILURE(expectPgnExtractCopies(pgnExtract, ours, theirs));

    PgnFile file;
    ASSERT_EQ(openPgnFile(&file, theirs.c_str()), 0);
    ASSERT_EQ(file.gameCount, PgnOffset(games.size()));
    for (size_t i = 0; i < games.size(); ++i) {
        GamePtr read(readPgnGame(&file, PgnOffset(i + 1)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(normalized(treeText(read->firstMove)), normalized(treeText(games[i]->firstMove))) << i + 1;
        EXPECT_STREQ(read->Event, games[i]->Event);
        EXPECT_STREQ(read->Result, games[i]->Result);
        EXPECT_STREQ(read->FEN, games[i]->FEN);
    }
    closePgnFile(&file);
}

}  // namespace
