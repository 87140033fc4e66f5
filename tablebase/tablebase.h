#ifndef CORVINA_TABLEBASE_TABLEBASE_H
#define CORVINA_TABLEBASE_TABLEBASE_H

// The Nalimov tables as the rest of the engine sees them: start-up, the
// path list and the cache size of the options, and the probe of the search.
// Everything else in tablebase/ is internal to it.
//
// Registration and cache changes take no lock: they must not overlap a
// search. The probe serialises the search threads itself.
#include "corvina.h"

// Set while registered tables and a cache are usable; the search probes
// only then.
extern bool tablebasesAvailable;

// Module start-up: the probe lock, then the tables along the "-e" path list.
int initializeTablebase();

// The cache that a registration sets up, whatever size was asked before.
constexpr int DEFAULT_TABLEBASE_CACHE_MB = 4;

// Registers the tables along the list (directories separated by ',', ';'
// or ':'; an empty element is the current directory) and sets up a cache of
// DEFAULT_TABLEBASE_CACHE_MB. 0 on success, -1 when nothing was found or the
// cache failed.
int loadTablebases(const char* pathList);

// Replaces the cache by one of megabytes MB: 0, -1 when the memory cannot be
// had (the cache in place stays), -2 when it cannot hold the slots.
int setTablebaseCache(unsigned megabytes);

// TB_NO_SCORE, 0 for a draw, or a mate score relative to the position (mate
// in a moves: MATE_SCORE - (2a - 1); mated in m moves: -MATE_SCORE + 2m).
// Positions the index functions cannot number safely also give TB_NO_SCORE.
int probeTablebase(const Position* position);

#endif
