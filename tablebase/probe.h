#ifndef CORVINA_TABLEBASE_PROBE_H
#define CORVINA_TABLEBASE_PROBE_H

// The exact value of a position from the registered tables, as a score on
// the search's mate scale relative to the probed position.
#include <cstdint>

#include "corvina.h"
#include "tablebase/tablebase.h"

// Stored values beyond this many moves are no distance any table holds;
// they read as unknown rather than as scores outside the mate range.
constexpr int MAX_TABLE_DISTANCE = 500;

// The widened 16-bit value of an entry, or TB_VALUE_UNKNOWN. Under the lock.
int readTableValue(int id, int side, UINT64 index);
// The score of a signed distance: a > 0 mates in a moves, a <= 0 is mated in -a.
constexpr int tablebaseScore(int a) { return a > 0 ? MATE_SCORE - (2 * a - 1) : -MATE_SCORE - 2 * a; }
// The squares of the set, highest first, into consecutive slots.
void collectSquares(Bitboard set, int* count, std::int32_t* slots);

#endif
