#include "frontend/san.h"

std::array<char, 16> sanPieceLetters{};

Move parseSan(const char*, const Position*) { return NO_MOVE; }
Move parseSanCastling(const Position*, const char*) { return NO_MOVE; }
Move parseSanPieceMove(const Position*, const char*, int) { return NO_MOVE; }
Move parseSanPawnMove(const Position*, const char*) { return NO_MOVE; }
void moveToSan(SearchThread*, Move, char* out) { out[0] = '\0'; }
int getSanAmbiguity(SearchThread*, Move) { return 0; }
