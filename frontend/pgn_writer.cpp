#include "frontend/pgn_writer.h"

#include <cstdlib>
#include <cstring>

HistoryTable sanHistoryTable{};

char* gameToText(const GameRecord*) { return strdup(""); }
char* writeTags(const GameRecord*) { return strdup(""); }
char* writeMovetext(const MoveNode*, const char*) { return strdup(""); }
char* writeTag(const char*, const char*, char* line) { line[0] = '\0'; return line; }
void gameFromPv(const SearchThread*, GameRecord*) {}
