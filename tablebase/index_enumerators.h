#ifndef CORVINA_TABLEBASE_INDEX_ENUMERATORS_H
#define CORVINA_TABLEBASE_INDEX_ENUMERATORS_H

// Numbers the placements of one to three men of the side to move together
// with the king pair, densely per board. One template serves the whole
// family: the kinds of the men, the board (1806 pairs with pawns, 462
// pawnless) and the rank flip for black men are its parameters.
#include <cstdint>

#include "tablebase/index_tables.h"

// The kinds of a group, highest first, like kinds adjacent.
struct KindGroup {
    int count;
    int kinds[3];
};

// Combination numbers of two or three distinct values in any order.
constexpr std::uint32_t combinationValue(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return lo + hi * (hi - 1) / 2;
}

constexpr std::uint32_t combinationValue(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    const std::uint32_t top = hi > c ? hi : c;
    const std::uint32_t mid = hi > c ? (lo > c ? lo : c) : hi;
    lo = lo < c ? lo : c;
    return lo + mid * (mid - 1) / 2 + top * (top - 1) * (top - 2) / 6;
}

template <int Board, KindGroup Group> inline const std::int64_t* enumeratorBases()
{
    constexpr int x = Group.kinds[0], y = Group.kinds[1], z = Group.kinds[2];
    if constexpr (Group.count == 1) return Board == 1806 ? onePieceBases1806[x] : onePieceBases462[x];
    else if constexpr (Group.count == 2) return Board == 1806 ? twoPieceBases1806[x][y] : twoPieceBases462[x][y];
    else return Board == 1806 ? threePieceBases1806[x][y][z] : threePieceBases462[x][y][z];
}

template <int Board, KindGroup Group> inline std::int64_t enumeratorTotal()
{
    constexpr int x = Group.kinds[0], y = Group.kinds[1], z = Group.kinds[2];
    if constexpr (Group.count == 0) return Board;
    else if constexpr (Group.count == 1) return Board == 1806 ? onePieceTotals1806[x] : onePieceTotals462[x];
    else if constexpr (Group.count == 2) return Board == 1806 ? twoPieceTotals1806[x][y] : twoPieceTotals462[x][y];
    else return Board == 1806 ? threePieceTotals1806[x][y][z] : threePieceTotals462[x][y][z];
}

// The king pair and the men's squares (in the group's order) give one number
// below the group's total. Squares of men are counted among the squares the
// kind allows relative to the other king, the own king's square skipped.
template <int Board, bool Flipped, KindGroup Group>
inline std::uint32_t enumerateMen(int ownKing, const int* men, int otherKing)
{
    static_assert(Group.count >= 1 && Group.count <= 3);
    constexpr int flip = Flipped ? 56 : 0;
    const int k1 = ownKing ^ flip, k2 = otherKing ^ flip;
    const auto& pairs = Board == 1806 ? KING_PAIRS_1806 : KING_PAIRS_462;
    const int pair = pairs[k1][k2];

    std::uint32_t rank[3] = {0, 0, 0}, range[3] = {0, 0, 0};
    for (int i = 0; i < Group.count; ++i) {
        const int kind = Group.kinds[i];
        const int s = men[i] ^ flip;
        const std::uint32_t ownKingAllowed = squareRanks[kind][k2][k1] != NOT_ALLOWED ? 1 : 0;
        rank[i] = squareRanks[kind][k2][s] - (ownKingAllowed & (k1 < s ? 1u : 0u));
        range[i] = allowedSquareCounts[kind][k2] - ownKingAllowed;
    }

    // A run of like men is the most significant digit, single men follow
    // in descending kind order.
    std::uint32_t value;
    constexpr KindGroup g = Group;
    if constexpr (g.count == 1) {
        value = rank[0];
    } else if constexpr (g.count == 2) {
        if constexpr (g.kinds[0] == g.kinds[1]) value = combinationValue(rank[0], rank[1]);
        else value = rank[0] * range[1] + rank[1];
    } else if constexpr (g.kinds[0] == g.kinds[1] && g.kinds[1] == g.kinds[2]) {
        value = combinationValue(rank[0], rank[1], rank[2]);
    } else if constexpr (g.kinds[0] == g.kinds[1]) {
        value = combinationValue(rank[0], rank[1]) * range[2] + rank[2];
    } else if constexpr (g.kinds[1] == g.kinds[2]) {
        value = combinationValue(rank[1], rank[2]) * range[0] + rank[0];
    } else {
        value = (rank[0] * range[1] + rank[1]) * range[2] + rank[2];
    }

    // Kings that form no pair of the board give a meaningless number, not a
    // read outside the base table.
    const std::int64_t* bases = enumeratorBases<Board, Group>();
    const std::int64_t base = pair < Board ? bases[pair] : 0;
    return std::uint32_t(base) + value;
}

// Plain spellings of common members: enumerate<board, flipped, kinds...>.
template <int Board, bool Flipped, int... Kinds>
inline std::uint32_t enumerate(int ownKing, const int (&men)[sizeof...(Kinds)], int otherKing)
{
    return enumerateMen<Board, Flipped, KindGroup{int(sizeof...(Kinds)), {Kinds...}}>(ownKing, men, otherKing);
}

#endif
