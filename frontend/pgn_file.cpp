#include "frontend/pgn_file.h"

int openPgnFile(PgnFile* file, const char*) { file->gameOffsets = nullptr; file->capacity = 0; file->gameCount = 0; file->stream = nullptr; return -1; }
void indexPgnFile(PgnFile*) {}
int scanPgnChunk(PgnFile*, int state, const char*, std::size_t, PgnOffset) { return state; }
void closePgnFile(PgnFile*) {}
char* readPgnGameText(PgnFile*, PgnOffset) { return nullptr; }
GameRecord* readPgnGame(PgnFile*, PgnOffset) { return nullptr; }
