#include "board/output.h"

#include <cstdarg>
#include <cstdio>

#include "corvina.h"

namespace {

// The upper-case letters at the white codes; with both colours also the
// black codes' lower-case letters and '*' for an empty square.
constexpr std::array<char, 16> letterTable(bool bothColours)
{
    std::array<char, 16> table{};
    constexpr const char* symbols = "KkRrNnBbPpQq";
    for (int code = 4; code < 16; ++code)
        if (bothColours || (code & 1) == 0) table[code] = symbols[code - 4];
    if (bothColours) table[0] = '*';
    return table;
}

}  // namespace

// Filled at compile time: a move can be written before start-up (the tests
// print moves with the board tables alone).
constinit std::array<char, 16> pieceLetters = letterTable(false);
constinit std::array<char, 16> boardSymbols = letterTable(true);
std::mutex outputMutex;

namespace {

// In protocol mode standard output carries protocol lines only, so a log
// failure is reported on standard error there.
void reportLogFailure(const char* format)
{
    FILE* channel = commandLineOptions.uciMode ? stderr : stdout;
    fprintf(channel, format, LOG_FILE_NAME);
}

void appendToLog(FILE* log, const char* format, va_list args)
{
    vfprintf(log, format, args);
    // Buffered text may reach the disk only on closing, so a write failure can first show here.
    if (fclose(log) != 0) {
        reportLogFailure("Could not close file '%s'.");
    }
}

}  // namespace

void lockOutput() { outputMutex.lock(); }

void unlockOutput() { outputMutex.unlock(); }

// Formats straight into the stream, so a line of any length is written whole.
void sendUciLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Keeps other threads' stream output from slipping between the text and its line feed, and is
    // required by the unlocked calls below.
    flockfile(stdout);
    vfprintf(stdout, format, args);
    putc_unlocked('\n', stdout);
    fflush_unlocked(stdout);
    funlockfile(stdout);
    va_end(args);
}

void printOut(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (!commandLineOptions.uciMode) {
        vfprintf(stdout, format, args);
    } else if (FILE* log = fopen(LOG_FILE_NAME, "a"); log == nullptr) {
        reportLogFailure("Could not open file '%s'.");
    } else {
        appendToLog(log, format, args);
    }
    va_end(args);
}

void logLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FILE* log = fopen(LOG_FILE_NAME, "a");
    if (!commandLineOptions.uciMode) {
        va_list console;
        // Printing uses up an argument list, so the console gets a copy and args stays fresh for
        // the log.
        va_copy(console, args);
        vfprintf(stdout, format, console);
        va_end(console);
    }
    if (log == nullptr) {
        reportLogFailure("Could not open file '%s'.");
    } else {
        appendToLog(log, format, args);
    }
    va_end(args);
}

void initializeOutput()
{
    pieceLetters = letterTable(false);
    boardSymbols = letterTable(true);

    if (FILE* log = fopen(LOG_FILE_NAME, "w"); log != nullptr) {
        fclose(log);
    }
}
