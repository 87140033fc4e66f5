#ifndef CORVINA_FRONTEND_GAME_RECORD_H
#define CORVINA_FRONTEND_GAME_RECORD_H

#include "corvina.h"

inline constexpr const char* INITIAL_POSITION_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The tags of a record in field order, which is also the order they are written in.
constexpr int GAME_TAG_COUNT = 17;
inline constexpr const char* GAME_TAG_NAMES[GAME_TAG_COUNT] = {
    "Event",      "Site",       "Date",     "Round",    "White", "Black", "Result",      "SetUp",      "FEN",
    "WhiteTitle", "BlackTitle", "WhiteElo", "BlackElo", "ECO",   "NIC",   "TimeControl", "Termination"};
// The field of tag i of GAME_TAG_NAMES.
char* gameTagField(GameRecord* game, int i);
const char* gameTagField(const GameRecord* game, int i);

// Empties SetUp and FEN and drops the links; frees nothing, keeps the other tags.
void initGameRecord(GameRecord* game);
// Frees the movetext and the move tree, then initGameRecord.
void clearGameRecord(GameRecord* game);
// clearGameRecord, then frees the heap record itself.
void freeGameRecord(GameRecord* game);

MoveNode* newMoveNode(const Position* position, MoveNode* parent);
void freeMoveTree(MoveNode* node);

// The move word of a node: from | to << 6 | promotion << 12.
inline Move getNodeMove(const MoveNode* node) { return composeMove(node->from, node->to, node->promotion); }

// Appends a move at the end of the main line: 0, or -1 (game unchanged) when
// the move is not legal in the game's current position.
int appendGameMove(GameRecord* game, Move move);

// The game starts from its FEN tag rather than the initial position: "SetUp"
// says so, or a FEN tag comes without "SetUp", which many writers leave out.
// "SetUp" "0" is the initial position whatever the FEN tag says.
inline bool startsFromFen(const GameRecord* game)
{
    if (game->SetUp[0] != '\0') return !(game->SetUp[0] == '0' && game->SetUp[1] == '\0');
    return game->FEN[0] != '\0';
}

// Sets the thread up to search from the position after the game's last move,
// with the keys of up to 100 earlier positions for repetition detection.
// 0, or -1 when the game starts from a FEN tag that is refused; the thread
// then holds the initial position.
int loadGamePosition(SearchThread* thread, const GameRecord* game);

#endif
