#ifndef CORVINA_BOARD_POSITION_CHECK_H
#define CORVINA_BOARD_POSITION_CHECK_H

// Consistency checks of the position record: the fields kept by differences
// against a full recalculation, and make/unmake round trips.
#include "corvina.h"

// The name of the first field in which the records differ, null when equal.
const char* firstPositionDifference(const Position& a, const Position& b);

// The name of the first field that differs from a full recalculation of the
// board, null when the record is consistent.
const char* findPositionInconsistency(const Position& pos);

// Debug-configuration hooks of makeMove and unmakeMove: the position before a
// move is remembered per thread and ply; after the move the record must equal
// its recalculation, and after the unmake the remembered record.
void rememberPositionBeforeMove(const SearchThread* t, Move m);
void checkPositionAfterMove(const SearchThread* t);
void checkPositionAfterUnmake(const SearchThread* t);

#ifdef CORVINA_DEBUG
// Runs the unmake check when the unmake returns, whichever way it does.
struct UnmakeCheck {
    const SearchThread* thread;
    ~UnmakeCheck() { checkPositionAfterUnmake(thread); }
};
#endif

#endif
