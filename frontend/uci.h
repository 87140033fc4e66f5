#ifndef CORVINA_FRONTEND_UCI_H
#define CORVINA_FRONTEND_UCI_H

#include <cstddef>
#include <cstdint>

#include "corvina.h"

// The flags of the protocol loop. They are written only while outputMutex is
// held, by the command loop or by the search-event handler.
struct UciLoopFlags {
    std::uint8_t searchRunning;   // a search started by "go" has not yet reported its end
    std::uint8_t pondering;       // the running search is a ponder search
    std::uint8_t bestMoveSent;    // the bestmove line of the last search has been written
    std::uint8_t infiniteSearch;  // "go infinite": like a ponder search, the result waits for "stop" or "ponderhit"
    std::uint8_t limitReached;    // the depth or node limit of "go" has stopped the search
    std::uint8_t quitting;        // set by "quit": the search's last reports are dropped
    std::uint8_t gameInvalid;     // a refused "position": "go" answers "bestmove 0000" at once
};

// The state of the protocol front end that the search-event handler shares.
extern SearchThread baseSearch;
extern UciLoopFlags uciFlags;
extern Move ponderMove;

constexpr std::size_t UCI_LINE_SIZE = 8192;  // 8191 characters and the terminator
constexpr std::size_t UCI_WORD_SIZE = 256;   // 255 characters and the terminator

// The side to move at the last "go", and the clock that "go" gave a side.
int lastGoSide();
ClockRecord lastGoClock(int side);
// "go depth N" / "go nodes N" of the last "go" (0 = no limit), as its search
// request holds them; the search-event handler stops the search when a limit
// is reached, and sets uciFlags.limitReached once.
int goDepthLimit();
UINT64 goNodeLimit();

// Module start-up; called once by initializeProgram.
void initializeUci();

// The protocol loop of the main thread; returns at "quit" or at the end of input.
void runUciLoop();

// Handles one trimmed command line; false after "quit".
bool handleUciCommand(char* line);

// The integer after the first whole-word keyword, or defaultValue when the
// keyword is absent; saturated to the int range.
int getGoParameter(const char* line, const char* keyword, int defaultValue);
// A coordinate move word as a Move (no legality test).
Move parseUciMove(const char* word);
// Whether a word has the form of a coordinate move: a-h, 1-8, a-h, 1-8 and an
// optional fifth character.
bool isCoordinateMove(const char* word);
// Every byte below 32 and 127 becomes "?" (text echoed in "info string").
void maskControlCharacters(char* text);

#endif
