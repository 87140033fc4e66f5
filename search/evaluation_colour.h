#ifndef CORVINA_SEARCH_EVALUATION_COLOUR_H
#define CORVINA_SEARCH_EVALUATION_COLOUR_H

// Colour-relative helpers of the evaluation terms: ranks counted from a
// colour's own first rank, a colour's terms added to white's score, and a
// cheap scan for the lowest square of a set.
#include <bit>
#include <cstdint>

#include "corvina.h"

constexpr int relativeRank(Color c, Square s) { return c == WHITE ? rankOf(s) : 7 - rankOf(s); }
template <Color Us> constexpr int relativeRank(Square s) { return relativeRank(Us, s); }
template <Color Us> constexpr Bitboard relativeRankMask(int r) { return rankMask[Us == WHITE ? r : 7 - r]; }

template <Color Us> [[gnu::always_inline]] inline void addScore(EvalInfo* info, PackedScore value)
{
    if (Us == WHITE) info->score += value;
    else info->score -= value;
}

// The lowest square of a set that is not empty. (On i386 a 64-bit count of
// trailing zeros is a library call; two 32-bit scans are not.)
[[gnu::always_inline]] inline Square lowestSquare(Bitboard set)
{
#if defined(__i386__)
    const std::uint32_t low = std::uint32_t(set);
    return low ? std::countr_zero(low) : 32 + std::countr_zero(std::uint32_t(set >> 32));
#else
    return std::countr_zero(set);
#endif
}

#endif
