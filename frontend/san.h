#ifndef CORVINA_FRONTEND_SAN_H
#define CORVINA_FRONTEND_SAN_H

// Standard Algebraic Notation: tokens to moves of a position, and moves to text.
#include <array>
#include <cstddef>

#include "corvina.h"

// Letters by piece code without colour ('K' at 4 and 5 ...); NUL below 4.
extern std::array<char, 16> sanPieceLetters;

// SAN texts are at most 21 characters; callers give buffers of this size.
constexpr std::size_t SAN_TEXT_SIZE = 64;
// The longest token the SAN reader looks at.
constexpr std::size_t SAN_TOKEN_SIZE = 16;

// Disambiguation bits of getSanAmbiguity.
constexpr int SAN_AMBIGUOUS = 1;  // another piece of the same code can reach the target
constexpr int SAN_SAME_FILE = 2;  // one of them stands on the mover's file
constexpr int SAN_SAME_RANK = 4;  // one of them stands on the mover's rank

// The move of a SAN token (which may run on into the text after it) in the
// position; NO_MOVE when the token cannot be read.
Move parseSan(const char* token, const Position* position);
Move parseSanCastling(const Position* position, const char* token);
Move parseSanPieceMove(const Position* position, const char* token, int pieceCode);
Move parseSanPawnMove(const Position* position, const char* token);

// The SAN of a move in the thread's current position (left unchanged), into
// out of SAN_TEXT_SIZE bytes; "(illegal move: e7-f5)" for an illegal move.
void moveToSan(SearchThread* thread, Move move, char* out);
int getSanAmbiguity(SearchThread* thread, Move move);

#endif
