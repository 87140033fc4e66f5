#include "frontend/pgn_reader.h"

#include <cstdlib>

void parseGameText(const char*, GameRecord*) {}
void readTag(const char*, const char*, char* field) { field[0] = '\0'; }
MoveNode* parseMovetextAt(const char*, const Position*) { return nullptr; }
MoveNode* parseMovetext(MovetextReader*, const Position*) { return nullptr; }
void appendVariation(MoveNode*, MoveNode*) {}
void stopOnIllegalMove(const char*, Move, const Position*) { std::exit(255); }
