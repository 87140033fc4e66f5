#ifndef CORVINA_SEARCH_EVALUATION_COLOUR_H
#define CORVINA_SEARCH_EVALUATION_COLOUR_H

// Colour-relative helpers of the evaluation terms: ranks counted from a
// colour's own first rank, and a colour's terms added to white's score.
#include "corvina.h"

constexpr int relativeRank(Color c, Square s) { return c == WHITE ? rankOf(s) : 7 - rankOf(s); }
template <Color Us> constexpr int relativeRank(Square s) { return relativeRank(Us, s); }
template <Color Us> constexpr Bitboard relativeRankMask(int r) { return rankMask[Us == WHITE ? r : 7 - r]; }

template <Color Us> [[gnu::always_inline]] inline void addScore(EvalInfo* info, PackedScore value)
{
    if (Us == WHITE) info->score += value;
    else info->score -= value;
}

#endif
