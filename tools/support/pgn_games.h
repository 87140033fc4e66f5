/*
 * Builds whole games as GameRecord trees: playGame fills the tags and the start position, then for
 * each ply lists the legal moves, picks one, hangs a node for it and steps the position on.
 * legalMoves and positionAfter both overwrite the Player's one scratch thread, so callers keep
 * positions by value. All draws come from the Player's single random state, so adding or
 * reordering a draw changes everything that follows.
 */
#ifndef CORVINA_TOOLS_SUPPORT_PGN_GAMES_H
#define CORVINA_TOOLS_SUPPORT_PGN_GAMES_H

// Games of the engine against itself for the PGN tests and the PGN bench:
// each move is the best of the legal moves by a one-ply look with the static
// evaluation, with some noise so that games differ; comments, NAGs and short
// variations are strewn in. Deterministic for a given seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "frontend/game_record.h"
#include "search/evaluation.h"

namespace pgn_games {

// Xorshift generator: the state must start non-zero, since shifts and xors turn zero into zero for
// ever.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
    int below(int n) { return int(next() % std::uint64_t(n)); }
};

struct Player {
    SearchThread thread;
    HistoryTable history;
    Random random;
};

inline int legalMoves(Player& player, const Position& position, Move* out)
{
    setupFromPosition(&player.thread, &position);
    player.thread.historyTable = &player.history;
    MovePicker list;
    generateLegalMoves(player.thread, list);
    // Only the low 16 bits are kept, so that playGame can compare moves by value.
    for (int i = 0; i < list.count; ++i) out[i] = list.moves[i] & 0xFFFF;
    return list.count;
}

inline Position positionAfter(Player& player, const Position& position, Move move)
{
    setupFromPosition(&player.thread, &position);
    playMove(&player.thread, move);
    // The move number rises after Black's move: Black playing at move 14 leaves White at move 15.
    if (player.thread.position.activeColor == WHITE) player.thread.position.moveNumber++;
    return player.thread.position;
}

// The move with the best evaluation after it, give or take the noise; a
// mating move whenever there is one.
inline Move chooseMove(Player& player, const Position& position, int noise)
{
    Move moves[MAX_PICKER_MOVES];
    const int count = legalMoves(player, position, moves);
    Move best = count > 0 ? moves[0] : NO_MOVE;
    int bestScore = -1000000;
    for (int i = 0; i < count; ++i) {
        const Position after = positionAfter(player, position, moves[i]);
        Move replies[MAX_PICKER_MOVES];
        // Check without a legal reply is mate. Returning here also skips the noise draws of the
        // remaining moves.
        if (!isNotInCheck(after) && legalMoves(player, after, replies) == 0) return moves[i];
        EvalInfo info;
        // The evaluation counts for the opponent, now to move, hence the minus. Noise 40 draws 0
        // to 80 and shifts it to -40 to 40; noise 0 draws nothing.
        const int score = -evaluate(&after, &info, &pawnHashTables[0], &kingShelterCaches[0]) +
                          (noise > 0 ? player.random.below(2 * noise + 1) - noise : 0);
        if (score > bestScore) {
            bestScore = score;
            best = moves[i];
        }
    }
    return best;
}

// Stores the node through link, which may be the record's firstMove or a node's next or variation;
// position is the one before the move.
inline MoveNode* addNode(MoveNode** link, const Position& position, MoveNode* parent, Move move)
{
    MoveNode* node = newMoveNode(&position, parent);
    node->from = getFrom(move);
    node->to = getTo(move);
    node->promotion = getPromotion(move);
    *link = node;
    return node;
}

// One game of at most maxPlies plies, as a heap record.
inline GameRecord* playGame(Player& player, int round, int maxPlies = 160)
{
    GameRecord* game = static_cast<GameRecord*>(calloc(1, sizeof(GameRecord)));
    initGameRecord(game);
    snprintf(game->Event, GAME_TAG_SIZE, "Corvina self-play");
    snprintf(game->Site, GAME_TAG_SIZE, "Test bench");
    snprintf(game->Date, GAME_TAG_SIZE, "2026.12.26");
    snprintf(game->Round, GAME_TAG_SIZE, "%d", round);
    snprintf(game->White, GAME_TAG_SIZE, "Corvina");
    snprintf(game->Black, GAME_TAG_SIZE, "Corvina");
    setupFromFen(&player.thread, INITIAL_POSITION_FEN);
    Position position = player.thread.position;
    // Some games start from a position of their own.
    if (round % 7 == 3) {
        // Rounds 3, 10, 17 and so on come here, with Black to move first.
        snprintf(game->SetUp, GAME_TAG_SIZE, "1");
        snprintf(game->FEN, GAME_TAG_SIZE, "r3k2r/1p1q1ppp/2n1p3/pP1pP3/3P4/2P2N2/P4PPP/R2QK2R b KQkq - 1 14");
        setupFromFen(&player.thread, game->FEN);
        position = player.thread.position;
    }
    MoveNode** link = &game->firstMove;
    MoveNode* parent = nullptr;
    // Stays "*" (unfinished) when maxPlies runs out.
    const char* result = "*";
    for (int ply = 0; ply < maxPlies; ++ply) {
        Move moves[MAX_PICKER_MOVES];
        const int count = legalMoves(player, position, moves);
        if (count == 0) {
            result = isNotInCheck(position) ? "1/2-1/2" : position.activeColor == WHITE ? "0-1" : "1-0";
            break;
        }
        // Tested after the missing-move case, so a mate on the hundredth half-move still counts as
        // a win.
        if (position.halfMoveClock >= 100) {
            result = "1/2-1/2";
            break;
        }
        // A few random moves early on, so that the openings differ.
        const Move move = ply < 4 ? moves[player.random.below(count)] : chooseMove(player, position, 40);
        MoveNode* node = addNode(link, position, parent, move);
        // One roll decides all extras, so a node gets at most one: 0-2 a comment, 3-5 a NAG, 6-8 a
        // variation.
        const int roll = player.random.below(100);
        char text[128];
        if (roll < 3) {
            snprintf(text, sizeof text, "eval %d [%%clk 0:01:02] a longer comment that the writer may wrap",
                     player.random.below(300));
            node->comment = strdup(text);
        }
        if (roll >= 3 && roll < 6) {
            snprintf(text, sizeof text, "$%d", 1 + player.random.below(6));
            node->nag = strdup(text);
        }
        if (roll >= 6 && roll < 9 && count > 1) {
            // An alternative of up to three moves.
            Move other = moves[player.random.below(count)];
            if (other == move) other = moves[(player.random.below(count - 1) + 1) % count];
            // The second draw takes an entry from 1 to count - 1 and can hit the played move
            // again; the node then gets no variation.
            if (other != move) {
                MoveNode** alternative = &node->variation;
                while (*alternative != nullptr) alternative = &(*alternative)->variation;
                // Same position and parent as the played move, because the alternative replaces
                // it.
                MoveNode* line = addNode(alternative, position, parent, other);
                Position linePosition = positionAfter(player, position, other);
                for (int i = 0; i < 2; ++i) {
                    Move replies[MAX_PICKER_MOVES];
                    if (legalMoves(player, linePosition, replies) == 0) break;
                    const Move reply = chooseMove(player, linePosition, 0);
                    line = addNode(&line->next, linePosition, line, reply);
                    linePosition = positionAfter(player, linePosition, reply);
                }
            }
        }
        // Advances only now, since the variation above starts from the position before the move.
        position = positionAfter(player, position, move);
        link = &node->next;
        parent = node;
    }
    snprintf(game->Result, GAME_TAG_SIZE, "%s", result);
    return game;
}

}  // namespace pgn_games

#endif
