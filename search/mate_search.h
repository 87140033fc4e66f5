#ifndef CORVINA_SEARCH_MATE_SEARCH_H
#define CORVINA_SEARCH_MATE_SEARCH_H

// The search for a forced mate ("go mate", mate problems); runs on slot 0 only.
#include "corvina.h"

// Deepest mate searched: 2 * 32 - 1 = 63 plies, so moves are made at plies
// 0..63 only, like the main search, and plyRecords[65] and keyHistory[165]
// (one ply beyond) stay in reach of every write with a record to spare.
constexpr int MAX_MATE_MOVES = 32;

// The driver: mates in 1 .. mateIn moves (mateIn clamped to 0..MAX_MATE_MOVES).
// found receives every mating root move once, scored by its mate value.
// A stop request or the thread's maximumTime (0: none; not while it ponders;
// both polled every POLL_INTERVAL nodes) ends it with the mates found so far.
// True when every iteration ran to its end. The transposition table is
// cleared at the start and again at the end, as its "no mate" entries would
// mislead a normal search.
bool mateSearch(SearchThread* thread, MovePicker* found, int mateIn);

// One iteration at the root with the null window alpha..beta; never raises
// alpha, so every mating move is appended to found. Returns the best score.
int mateSearchRoot(SearchThread* thread, int alpha, int beta, int pliesLeft, MovePicker* found);

// A node below the root; at one ply left only checks are tried.
int mateSearchNode(SearchThread* thread, int alpha, int beta, int ply, int pliesLeft, PVLine* pvOut);

// The side to move, which is in check, has a legal reply.
bool hasEvasion(const Position& position);

// Every history score becomes (score + 1) / 2.
void halveMateHistory(SearchThread* thread);

#endif
