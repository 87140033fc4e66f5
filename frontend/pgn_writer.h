#ifndef CORVINA_FRONTEND_PGN_WRITER_H
#define CORVINA_FRONTEND_PGN_WRITER_H

// Games as PGN text, in memory: tag pairs, an empty line and the movetext
// with numbers, NAGs, comments, variations and the result, wrapped at 79 columns.
#include "corvina.h"

constexpr int PGN_LINE_WIDTH = 79;

// Heap texts; the caller frees them.
char* gameToText(const GameRecord* game);
char* writeTags(const GameRecord* game);
char* writeMovetext(const MoveNode* first, const char* result);
// One tag line into line (GAME_TAG_SIZE + 32 bytes suffice), or an empty text
// when the value is empty; returns line.
char* writeTag(const char* name, const char* value, char* line);

// Empties the record and fills it with the thread's root position and up to
// 8 moves of its principal variation.
void gameFromPv(const SearchThread* thread, GameRecord* game);

#endif
