#ifndef CORVINA_SEARCH_EVALUATION_BITBASE_H
#define CORVINA_SEARCH_EVALUATION_BITBASE_H

// King and at most one pawn per side: win, draw or loss for the side to move.
#include <cstdint>

#include "corvina.h"

constexpr int KPK_WORDS = 153664;
extern const std::uint64_t kpkBitbase[KPK_WORDS];

// Bit of the 2-bit entry for the mover's king K (files a-d), the other king k,
// the mover's pawn P and the other pawn p (56 = no pawn), the mover moving up.
constexpr int kpkBitIndex(Square K, Square k, int P, int p)
{
    return 2 * (fileOf(K) + 4 * rankOf(K)) + 64 * k + 4096 * (P - 8) + 200704 * (p - 8);
}

// Bit index of the position's 2-bit entry, seen from the side to move.
int kpkIndex(const Position* pos);
// What a won entry reads as (a lost one its negation).
constexpr int KPK_WIN = 800;
// 0 draw, KPK_WIN the side to move wins, -KPK_WIN it loses.
int kpkProbe(const Position* pos);

#endif
