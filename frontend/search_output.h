#ifndef CORVINA_FRONTEND_SEARCH_OUTPUT_H
#define CORVINA_FRONTEND_SEARCH_OUTPUT_H

#include <cstddef>

#include "corvina.h"

constexpr std::size_t MOVE_TEXT_SIZE = 6;   // "e7e8q"
constexpr std::size_t SCORE_UCI_SIZE = 24;  // any int score
constexpr std::size_t PV_TEXT_SIZE = 256;
constexpr int PV_TEXT_MOVES = 8;

// Scores beyond +-MATE_TEXT_THRESHOLD are written as mates, counted in moves.
constexpr int MATE_TEXT_THRESHOLD = 29500;
// The moves to the mate of such a score, given (score > 0) or suffered.
constexpr int movesToMate(int score) { return score > 0 ? (MATE_SCORE + 1 - score) / 2 : (score + MATE_SCORE) / 2; }

// The protocol-mode SearchEventHandler: turns each event of search thread 0
// into "info" lines and, at the end, into the "bestmove" line.
void handleUciSearchEvent(int event, SearchThread* thread);

// The last PV line and the bestmove line of a search; the caller holds
// outputMutex. A best move that is not legal at the root (no legal move, no
// mate found) is answered with the null move "0000".
void sendBestMove(SearchThread* thread);
// The PV line when at least 250 ms have passed.
void sendPvInfo(SearchThread* thread);
// The PV line at once.
void sendPvLine(SearchThread* thread);

// Up to the first 8 moves of the thread's PV, blank-separated, into a heap
// text of 256 bytes that the caller frees.
char* formatPv(const SearchThread* thread);
void formatMove(Move move, char* out);        // 6 bytes
void formatSquare(Square square, char* out);  // 3 bytes
void formatUciScore(int score, char* out);    // SCORE_UCI_SIZE bytes

// The search's elapsed time as its output thresholds read it: the last time
// poll minus the start.
double getElapsedMillis(const SearchThread* thread);
// The "time" of an info line: the time elapsed when the line is written (the
// last poll may lie a whole poll interval back).
double getReportedMillis(const SearchThread* thread);

#endif
