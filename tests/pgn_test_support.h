#ifndef CORVINA_TESTS_PGN_TEST_SUPPORT_H
#define CORVINA_TESTS_PGN_TEST_SUPPORT_H

// Helpers for the PGN tests: their fixture, moves in coordinate form, and a
// whole game tree as one text for comparisons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/output.h"
#include "frontend/game_record.h"
#include "frontend/pgn.h"
#include "frontend/search_output.h"
#include "search/hash.h"
#include "tools/support/perft.h"

namespace pgn_test {

// The PGN tests' fixture: the whole start-up once, messages in the console's form.
struct PgnTest : ::testing::Test {
    static void SetUpTestSuite() { initializeProgramForTests(); }
    void SetUp() override { commandLineOptions.uciMode = 0; }
};

// "e2e4", "e7e8q" as a move word; NO_MOVE for anything else.
inline Move coordinateMove(const std::string& text)
{
    const Move move = perft::parseMoveText(text.c_str());
    // A fifth letter must name the promotion piece.
    return text.size() > 4 && getPromotion(move) == 0 ? NO_MOVE : move;
}

inline std::string coordinateText(Move move)
{
    if (move == NO_MOVE) return "none";
    char text[8];
    formatMove(move, text);
    return text;
}

inline Position positionOf(const char* fen)
{
    static SearchThread scratch;
    EXPECT_EQ(setupFromFen(&scratch, fen), 0) << fen;
    return scratch.position;
}

// A heap record that frees itself.
struct GameDeleter {
    void operator()(GameRecord* game) const { freeGameRecord(game); }
};
using GamePtr = std::unique_ptr<GameRecord, GameDeleter>;

inline GamePtr newGame()
{
    GameRecord* game = static_cast<GameRecord*>(calloc(1, sizeof(GameRecord)));
    initGameRecord(game);
    return GamePtr(game);
}

inline GamePtr gameFromText(const std::string& text)
{
    GamePtr game = newGame();
    parseGameText(text.c_str(), game.get());
    return game;
}

// Moves of one line in coordinate form, blank-separated.
inline std::string lineText(const MoveNode* node)
{
    std::string text;
    for (; node != nullptr; node = node->next) {
        if (!text.empty()) text += ' ';
        text += coordinateText(getNodeMove(node));
    }
    return text;
}

// The whole tree: each move with its move number, NAG, comment and
// alternatives in brackets. Parent links and the positions of following
// moves are checked on the way.
inline std::string treeText(const MoveNode* node, bool withAlternatives = true)
{
    static SearchThread replay;
    std::string text;
    for (bool firstOfLine = true; node != nullptr; node = node->next, firstOfLine = false) {
        if (!text.empty()) text += ' ';
        text += std::to_string(node->position.moveNumber) + (node->position.activeColor == WHITE ? "." : "...");
        text += coordinateText(getNodeMove(node));
        if (node->nag != nullptr) text += std::string(" ") + node->nag;
        if (node->comment != nullptr) text += std::string(" {") + node->comment + "}";
        // Each alternative's own chain is written by the level that holds it.
        for (const MoveNode* alternative = node->variation;
             alternative != nullptr && (withAlternatives || !firstOfLine); alternative = alternative->variation) {
            if (alternative->parent != node->parent) text += " [wrong parent]";
            text += " (" + treeText(alternative, false) + ")";
        }
        if (node->next != nullptr) {
            if (node->next->parent != node) text += " [wrong parent]";
            setupFromPosition(&replay, &node->position);
            playMove(&replay, getNodeMove(node));
            if (replay.position.hashValue != node->next->position.hashValue) text += " [wrong position]";
        }
    }
    return text;
}

inline std::string ownedText(char* text)
{
    std::string copy = text != nullptr ? text : "(null)";
    free(text);
    return copy;
}

}  // namespace pgn_test

#endif
