#include "frontend/game_record.h"

#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "search/iterative_deepening.h"

char* gameTagField(GameRecord* game, int i)
{
    char* const fields[GAME_TAG_COUNT] = {
        game->Event,    game->Site,  game->Date, game->Round,       game->White,      game->Black,
        game->Result,   game->SetUp, game->FEN,  game->WhiteTitle,  game->BlackTitle, game->WhiteElo,
        game->BlackElo, game->ECO,   game->NIC,  game->TimeControl, game->Termination};
    return fields[i];
}

const char* gameTagField(const GameRecord* game, int i) { return gameTagField(const_cast<GameRecord*>(game), i); }

void initGameRecord(GameRecord* game)
{
    game->SetUp[0] = '\0';
    game->FEN[0] = '\0';
    game->movetext = nullptr;
    game->firstMove = nullptr;
    game->lastMove = nullptr;
}

void clearGameRecord(GameRecord* game)
{
    free(game->movetext);
    if (game->firstMove != nullptr) {
        freeMoveTree(game->firstMove);
    }
    initGameRecord(game);
}

void freeGameRecord(GameRecord* game)
{
    clearGameRecord(game);
    free(game);
}

MoveNode* newMoveNode(const Position* position, MoveNode* parent)
{
    MoveNode* node = static_cast<MoveNode*>(malloc(sizeof(MoveNode)));
    if (node == nullptr) {
        return nullptr;
    }
    node->from = -1;
    node->to = -1;
    node->promotion = 0;
    node->position = *position;
    node->parent = parent;
    node->next = nullptr;
    node->variation = nullptr;
    node->comment = nullptr;
    node->nag = nullptr;
    return node;
}

// Without recursion, so that neither a long game nor a move with many
// alternatives can exhaust the stack: a node with an alternative is turned
// under it (the alternative's line takes the node as its next move, the
// node keeps what followed the alternative's first move) until the node in
// hand has none and is freed.
void freeMoveTree(MoveNode* node)
{
    while (node != nullptr) {
        if (node->variation != nullptr) {
            MoveNode* alternative = node->variation;
            node->variation = alternative->next;
            alternative->next = node;
            node = alternative;
            continue;
        }
        MoveNode* next = node->next;
        free(node->comment);
        free(node->nag);
        free(node);
        node = next;
    }
}

int appendGameMove(GameRecord* game, Move move)
{
    static SearchThread scratch;  // large; the game records are used by the main thread only
    loadGamePosition(&scratch, game);
    if (!isLegalMove(scratch.position, move)) {
        return -1;
    }
    MoveNode* node = newMoveNode(&scratch.position, game->lastMove);
    if (node == nullptr) {
        return -1;
    }
    node->from = getFrom(move);
    node->to = getTo(move);
    node->promotion = getPromotion(move);
    if (game->lastMove != nullptr) {
        game->lastMove->next = node;
    } else {
        game->firstMove = node;
    }
    game->lastMove = node;
    return 0;
}

int loadGamePosition(SearchThread* thread, const GameRecord* game)
{
    // Keys below the game's first position belong to no game of ours: a key
    // of 0 never matches a real position.
    for (int i = 0; i < KEY_HISTORY_ROOT; ++i) {
        thread->keyHistory[i] = 0;
    }
    if (game->lastMove == nullptr) {
        // A refused FEN text must not leave a board without kings behind.
        if (startsFromFen(game) && setupFromFen(thread, game->FEN) == 0) {
            return 0;
        }
        setupFromFen(thread, INITIAL_POSITION_FEN);
        return startsFromFen(game) ? -1 : 0;
    }
    const MoveNode* last = game->lastMove;
    setupFromPosition(thread, &last->position);
    playMove(thread, getNodeMove(last));
    if (thread->position.activeColor == WHITE) {
        thread->position.moveNumber++;
    }
    const Position after = thread->position;
    setupFromPosition(thread, &after);
    resetSearchThread(thread);

    int index = KEY_HISTORY_ROOT - 1;
    for (const MoveNode* node = last; node != nullptr && index >= 0; node = node->parent) {
        thread->keyHistory[index--] = node->position.hashValue;
    }
    return 0;
}
