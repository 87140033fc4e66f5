/*
 * Feeds moves and start tags into a game record and checks the root position that loadGamePosition
 * builds from them, read back as FEN text, hash key and key history. The record is new for each
 * test, but the search thread is static and shared, so it still holds the last test's root until
 * the next load. Tests therefore load first, mostly through rootFen, and inspect the thread
 * afterwards. The tests at the end build move trees by hand and check their release instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/output.h"
#include "board/position.h"
#include "frontend/game_record.h"
#include "frontend/uci.h"
#include "search/hash.h"
#include "tools/support/perft.h"

namespace {

struct GameRecordTest : ::testing::Test {
    static void SetUpTestSuite()
    {
        initializeBoardForTests();
        initializeOutput();
        initializeHash();
    }
    void SetUp() override
    {
        // The member has no initialiser, so its bytes are indeterminate here; the zero fill gives
        // the tags and pointers a known start before initGameRecord sees them.
        memset(&game, 0, sizeof game);
        initGameRecord(&game);
    }
    // Some tests have already cleared the record themselves, so clearing must also work on a
    // record without moves.
    void TearDown() override { clearGameRecord(&game); }

    std::string rootFen()
    {
        // Every call replays the game into the shared thread. The status is dropped here, so a
        // test that cares about a refused FEN has to call loadGamePosition itself.
        loadGamePosition(&thread, &game);
        char text[FEN_BUFFER_SIZE];
        writeFen(&thread.position, text);
        return text;
    }

    GameRecord game;
    static SearchThread thread;
};

SearchThread GameRecordTest::thread;

// Sets the FEN up in a scratch thread of its own, so an expected key can be computed between
// checks without disturbing the fixture's thread.
UINT64 keyOf(const char* fen)
{
    static SearchThread scratch;
    EXPECT_EQ(setupFromFen(&scratch, fen), 0);
    return scratch.position.hashValue;
}

TEST_F(GameRecordTest, EmptyGameStartsFromTheInitialPosition)
{
    // This call also loads the thread, so it has to come before the checks that read thread
    // directly.
    EXPECT_EQ(rootFen(), INITIAL_POSITION_FEN);
    EXPECT_EQ(thread.position.activeColor, WHITE);
    EXPECT_EQ(thread.position.moveNumber, 1);
    // Keys of some earlier use of the thread never survive as repetitions.
    for (int i = 0; i < KEY_HISTORY_ROOT; ++i) EXPECT_EQ(thread.keyHistory[i], 0u) << i;
}

// SetUp other than "0" selects the FEN, and so does a FEN without SetUp;
// SetUp "0" is the initial position whatever the FEN says. A refused text
// falls back to the initial position, never to a board without kings, and
// says so.
TEST_F(GameRecordTest, SetUpAndFenChooseTheStart)
{
    const char* const rook = "4k3/8/8/8/8/8/8/4K2R w K - 3 40";
    const char* const noKings = "8/8/8/8/8/8/8/8 w - - 0 1";
    const struct {
        const char* setUp;
        const char* fen;
        // Which source is chosen and whether it could be used are separate answers: SetUp "1" with
        // an empty FEN still selects the FEN, then the load returns -1 and the root is the initial
        // position.
        bool fromFen;
        const char* start;
        int status;
    } cases[] = {
        {"1", rook, true, rook, 0},
        {"yes", rook, true, rook, 0},
        {"", rook, true, rook, 0},
        {"0", rook, false, INITIAL_POSITION_FEN, 0},
        {"0", "", false, INITIAL_POSITION_FEN, 0},
        {"", "", false, INITIAL_POSITION_FEN, 0},
        {"1", noKings, true, INITIAL_POSITION_FEN, -1},
        {"", noKings, true, INITIAL_POSITION_FEN, -1},
        {"1", "", true, INITIAL_POSITION_FEN, -1},
        {"0", noKings, false, INITIAL_POSITION_FEN, 0},
    };
    for (const auto& c : cases) {
        // No moves are ever appended in this test, so the two tags alone decide the root and one
        // record can serve all the cases.
        strcpy(game.SetUp, c.setUp);
        strcpy(game.FEN, c.fen);
        EXPECT_EQ(startsFromFen(&game), c.fromFen) << c.setUp << " " << c.fen;
        EXPECT_EQ(loadGamePosition(&thread, &game), c.status) << c.setUp << " " << c.fen;
        EXPECT_EQ(rootFen(), c.start) << c.setUp << " " << c.fen;
    }
}

TEST_F(GameRecordTest, MovesAdvanceTheRootAndRecordTheKeys)
{
    ASSERT_EQ(appendGameMove(&game, composeMove(E2, E4, 0)), 0);
    EXPECT_EQ(rootFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // The history ends at index 99 with the position just before the root; older positions lie at
    // lower indices, and slots without a position stay 0.
    EXPECT_EQ(thread.keyHistory[99], keyOf(INITIAL_POSITION_FEN));
    EXPECT_EQ(thread.keyHistory[98], 0u);

    ASSERT_EQ(appendGameMove(&game, composeMove(E7, E5, 0)), 0);
    EXPECT_EQ(rootFen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    // The second move pushes the initial position's key from slot 99 down to 98.
    EXPECT_EQ(thread.keyHistory[98], keyOf(INITIAL_POSITION_FEN));
    EXPECT_EQ(thread.keyHistory[99], keyOf("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    EXPECT_EQ(thread.position.hashValue, keyOf("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"));
    EXPECT_EQ(thread.rootPosition.hashValue, thread.position.hashValue);
    // Game moves are history, not search depth, so the root stays at ply 0 however many were
    // played.
    EXPECT_EQ(thread.ply, 0);
}

TEST_F(GameRecordTest, IllegalMovesLeaveTheGameUnchanged)
{
    ASSERT_EQ(appendGameMove(&game, composeMove(E2, E4, 0)), 0);
    const std::string before = rootFen();
    // Black is to move. In order: a from-square that is now empty, a pawn step of three, a king
    // step of two, no move at all, a good double step spoiled by a promotion piece, and a move
    // that goes nowhere.
    for (Move move : {composeMove(E2, E4, 0), composeMove(E7, E4, 0), composeMove(E8, E6, 0), NO_MOVE,
                      composeMove(D7, D5, QUEEN), composeMove(A1, A1, 0)}) {
        EXPECT_EQ(appendGameMove(&game, move), -1) << move;
    }
    EXPECT_EQ(rootFen(), before);
    // With one accepted move, both ends of the list must be the same node; a refused move that
    // left a node behind would separate them.
    EXPECT_EQ(game.firstMove, game.lastMove);
}

TEST_F(GameRecordTest, NodesKeepOnlyTheMoveFields)
{
    ASSERT_EQ(appendGameMove(&game, composeScoredMove(G1, F3, 0, -1234)), 0);
    ASSERT_NE(game.lastMove, nullptr);
    EXPECT_EQ(game.lastMove->from, G1);
    EXPECT_EQ(game.lastMove->to, F3);
    EXPECT_EQ(game.lastMove->promotion, 0);
    EXPECT_EQ(getNodeMove(game.lastMove), composeMove(G1, F3, 0));
    EXPECT_EQ(game.lastMove->parent, nullptr);
}

TEST_F(GameRecordTest, PromotionsAndTheFullMoveNumber)
{
    strcpy(game.SetUp, "1");
    // The tags go in before the first move, because appendGameMove judges a move in the position
    // they lead to.
    strcpy(game.FEN, "8/P6k/8/8/8/8/p6K/8 w - - 0 60");
    ASSERT_EQ(appendGameMove(&game, composeMove(A7, A8, 0)), -1);  // a promotion needs its piece
    ASSERT_EQ(appendGameMove(&game, composeMove(A7, A8, KNIGHT)), 0);
    ASSERT_EQ(appendGameMove(&game, composeMove(A2, A1, QUEEN)), 0);
    // Black's reply raises the move number from 60 to 61, and the clock is 0 because both moves
    // were pawn moves.
    EXPECT_EQ(rootFen(), "N7/7k/8/8/8/8/7K/q7 w - - 0 61");
}

// 150 plies of knight moves: only the last 100 positions before the root are
// recorded, each at its place.
TEST_F(GameRecordTest, KeyHistoryHoldsTheLastHundredPositions)
{
    const Move cycle[4] = {composeMove(G1, F3, 0), composeMove(G8, F6, 0), composeMove(F3, G1, 0),
                           composeMove(F6, G8, 0)};
    const Move extra[2] = {composeMove(B1, C3, 0), composeMove(B8, C6, 0)};
    static SearchThread replay;
    ASSERT_EQ(setupFromFen(&replay, INITIAL_POSITION_FEN), 0);
    std::vector<UINT64> keys;
    for (int ply = 0; ply < 150; ++ply) {
        // Two extra moves early on make every position of the cycle distinct.
        const Move move = ply < 2 ? extra[ply] : cycle[(ply - 2) % 4];
        // Taken before the move is made, so keys[n] belongs to the position after n plies and the
        // final root is not in the list.
        keys.push_back(replay.position.hashValue);
        ASSERT_EQ(appendGameMove(&game, move), 0) << ply;
        playMove(&replay, move);
        // The copy is needed because setupFromPosition writes into the very thread that holds the
        // source.
        const Position after = replay.position;
        setupFromPosition(&replay, &after);  // back to ply 0: the key history holds 66 plies only
    }
    loadGamePosition(&thread, &game);
    EXPECT_EQ(thread.position.hashValue, replay.position.hashValue);
    // Black has moved 75 times, so the number goes from 1 to 76; without a pawn move or capture
    // the clock counts all 150 plies.
    EXPECT_EQ(thread.position.moveNumber, 76);
    EXPECT_EQ(thread.position.halfMoveClock, 150);
    // Of the 150 keys the first 50 drop out: slot 0 holds keys[50] and slot 99 holds keys[149].
    for (int i = 0; i < KEY_HISTORY_ROOT; ++i) EXPECT_EQ(thread.keyHistory[i], keys[50 + i]) << i;
}

TEST_F(GameRecordTest, ClearingKeepsTheOtherTags)
{
    strcpy(game.Event, "Club match");
    strcpy(game.SetUp, "1");
    strcpy(game.FEN, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_EQ(appendGameMove(&game, composeMove(E1, E2, 0)), 0);
    clearGameRecord(&game);
    EXPECT_STREQ(game.Event, "Club match");
    // The two start tags go with the moves; left in place, they would choose the root of the next
    // game.
    EXPECT_STREQ(game.SetUp, "");
    EXPECT_STREQ(game.FEN, "");
    EXPECT_EQ(game.firstMove, nullptr);
    EXPECT_EQ(game.lastMove, nullptr);
    EXPECT_EQ(game.movetext, nullptr);
}

TEST_F(GameRecordTest, TreesWithAlternativesAreFreed)
{
    // A hand-built tree as the PGN reader makes them: the sanitizer builds
    // catch a node that is lost or freed twice.
    Position start{};
    MoveNode* first = newMoveNode(&start, nullptr);
    // A continuation is created with the move before it as second argument, an alternative with
    // the same second argument as the move it replaces.
    first->next = newMoveNode(&start, first);
    first->variation = newMoveNode(&start, nullptr);
    first->variation->next = newMoveNode(&start, first->variation);
    first->variation->variation = newMoveNode(&start, nullptr);
    // The strings are heap copies that nothing in this test frees, so releasing the node has to
    // release them too.
    first->comment = strdup("a comment");
    first->next->nag = strdup("$1 $2");
    // Only firstMove is linked, so clearing has to reach every node through next and variation.
    game.firstMove = first;
    clearGameRecord(&game);
    EXPECT_EQ(game.firstMove, nullptr);
}

// A move with many alternatives, as a PGN file may give it, is freed on a
// small stack: a recursion per alternative would overflow it.
TEST_F(GameRecordTest, AMoveWithManyAlternativesIsFreedWithoutDeepCalls)
{
    Position start{};
    MoveNode* first = newMoveNode(&start, nullptr);
    first->next = newMoveNode(&start, first);
    MoveNode* last = first;
    // Builds a chain of 50000 alternatives, each with a continuation that has an alternative of
    // its own, 150002 nodes with the first two.
    for (int i = 0; i < 50000; ++i) {
        last->variation = newMoveNode(&start, nullptr);
        last = last->variation;
        last->next = newMoveNode(&start, last);
        last->next->variation = newMoveNode(&start, last);
    }
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 256 KB shared among 50000 nested calls would leave about 5 bytes for each, so one call per
    // alternative cannot fit.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    const auto freeTree = [](void* tree) -> void* {
        freeMoveTree(static_cast<MoveNode*>(tree));
        return nullptr;
    };
    // The tree is never attached to game, so TearDown does not free it a second time.
    ASSERT_EQ(pthread_create(&thread, &attributes, freeTree, first), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

}  // namespace
