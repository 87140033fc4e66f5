#ifndef CORVINA_TABLEBASE_PROBE_H
#define CORVINA_TABLEBASE_PROBE_H

// The exact value of a position from the registered tables, as a score on
// the search's mate scale relative to the probed position.
#include <cstdint>

#include "corvina.h"
#include "tablebase/tablebase.h"

// The widened 16-bit value of an entry, or TB_VALUE_UNKNOWN. Under the lock.
int readTableValue(int id, int side, UINT64 index);
// The score of a signed distance: a > 0 mates in a moves, a <= 0 is mated in -a.
constexpr int tablebaseScore(int a) { return a > 0 ? MATE_SCORE - (2 * a - 1) : -MATE_SCORE - 2 * a; }

#endif
