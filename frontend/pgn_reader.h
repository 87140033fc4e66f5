#ifndef CORVINA_FRONTEND_PGN_READER_H
#define CORVINA_FRONTEND_PGN_READER_H

// One game's PGN text into a GameRecord: the tags, and the movetext as a tree
// of moves with comments, variations and NAGs.
#include <cstddef>

#include "corvina.h"

// Variations nested deeper than this are skipped with a message.
constexpr int PGN_MAX_VARIATION_DEPTH = 256;

// The state of one movetext read: the text, the reading index that nested
// variation reads advance, the nesting depth and one scratch thread shared by
// every level (each level keeps its own position).
struct MovetextReader {
    const char* text;
    std::size_t index;
    int depth;
    SearchThread* scratch;
};

// Which games' moves are read, asked once their tags are: null reads all.
using MovesWanted = bool (*)(const GameRecord* game);

// Tags and movetext of one game's text into the record (initGameRecord
// first); the tags come from the tag section alone, so a tag quoted in the
// movetext is none. A game that movesWanted refuses keeps no movetext.
void parseGameText(const char* text, GameRecord* game, MovesWanted movesWanted = nullptr);
// The value of one tag, at most GAME_TAG_SIZE - 1 characters; empty when absent.
void readTag(const char* text, const char* tagName, char* field);

// The moves of a movetext from its first character; null when it holds none.
MoveNode* parseMovetextAt(const char* text, const Position* start);
// One line (the main line or a variation) from the reader's index up to its
// ')' or the end of the text; parent is the move before the line's first move.
MoveNode* parseMovetext(MovetextReader* reader, const Position* start, MoveNode* parent = nullptr);
// Hangs line at the end of node's chain of alternatives.
void appendVariation(MoveNode* node, MoveNode* line);

// Stops the program after a move that is illegal in its position: the rest of
// the movetext, the move and the board are shown; waits for RETURN only when
// standard input is a terminal; exit status 255.
[[noreturn]] void stopOnIllegalMove(const char* token, Move move, const Position* position);

#endif
