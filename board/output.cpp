/*
 * Routes the program's text to standard output, the log file or both, depending on uciMode, which
 * is read at each call. Protocol lines go straight to standard output, while messages pass through
 * printOut or logLine, which open the log, append and close it again for each message. These
 * functions do not take outputMutex themselves. initializeOutput fills the letter tables and
 * empties the log.
 */
#include "board/output.h"

#include <cstdarg>
#include <cstdio>

#include "corvina.h"

std::array<char, 16> pieceLetters{};
std::array<char, 16> boardSymbols{};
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
    pieceLetters.fill(0);
    boardSymbols.fill(0);
    constexpr const char* symbols = "KkRrNnBbPpQq";
    for (int code = 4; code < 16; ++code) {
        boardSymbols[code] = symbols[code - 4];
        // Even codes are white: code 8 gets 'N' in both tables, code 9 gets 'n' in boardSymbols
        // only.
        if ((code & 1) == 0) {
            pieceLetters[code] = symbols[code - 4];
        }
    }
    boardSymbols[0] = '*';

    if (FILE* log = fopen(LOG_FILE_NAME, "w"); log != nullptr) {
        fclose(log);
    }
}
