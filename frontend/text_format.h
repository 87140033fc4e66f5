#ifndef CORVINA_FRONTEND_TEXT_FORMAT_H
#define CORVINA_FRONTEND_TEXT_FORMAT_H

#include <cstddef>

#include "corvina.h"

// Texts for the batch tools and the log: board diagrams, dashed moves, scores
// in pawns, clock times and numbers with thousands separators. Every routine
// writes at most size bytes, the terminating zero included.

// Buffer sizes that always suffice.
constexpr std::size_t BOARD_TEXT_SIZE = 96;  // 72 + "Black to move" + NUL = 86
constexpr std::size_t DASHED_MOVE_SIZE = 8;  // "e7-e8=Q"
constexpr std::size_t SCORE_TEXT_SIZE = 32;
constexpr std::size_t CLOCK_TEXT_SIZE = 32;
constexpr std::size_t THOUSANDS_TEXT_SIZE = 32;  // 26 characters at most

void formatBoard(const Position* position, char* out, std::size_t size);
void printBoard(const Position* position);
// Shows the halt message and reads one character, only when standard input is a terminal.
void waitForReturn();
void printBoardAndWait(const Position* position);
void formatMoveDashed(Move move, char* out, std::size_t size);
void printMoveAndScore(Move move);
void formatScore(int score, char* out, std::size_t size);
void formatClockTime(long seconds, char* out, std::size_t size);
void formatThousands(UINT64 value, char* out, std::size_t size);

#endif
