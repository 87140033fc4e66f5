#ifndef CORVINA_BOARD_OUTPUT_H
#define CORVINA_BOARD_OUTPUT_H

// What the program prints: protocol lines, messages and the log file, and the
// piece letters they use. Every layer may print; protocol mode is the
// command line's uciMode flag.
#include <array>
#include <mutex>

// The log file in the working directory; emptied at start-up, appended to afterwards.
inline constexpr const char* LOG_FILE_NAME = "corvina.log";

// Letters by piece code: upper-case letters at the white codes only, and the board
// diagram symbols ('*' for an empty square).
extern std::array<char, 16> pieceLetters;
extern std::array<char, 16> boardSymbols;

// Guards the protocol channel; every caller of sendUciLine holds it.
extern std::mutex outputMutex;
void lockOutput();
void unlockOutput();

// One protocol line on standard output, with its line feed, flushed.
void sendUciLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message: to standard output outside protocol mode, to the log in protocol mode.
void printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message for the record: always to the log, and to standard output outside protocol mode.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Module start-up; called once by initializeProgram.
void initializeOutput();

#endif
