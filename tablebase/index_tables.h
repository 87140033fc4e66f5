#ifndef CORVINA_TABLEBASE_INDEX_TABLES_H
#define CORVINA_TABLEBASE_INDEX_TABLES_H

// The square tables and king-pair numbers that every index function shares,
// and the run-time rank and base tables that buildIndexTables fills once.
// All of it is part of the file format: entries are found by these numbers.
#include <array>
#include <cstdint>

// --- constant square tables -----------------------------------------------

namespace index_tables_detail {

constexpr std::array<std::int32_t, 64> makeFileMirrorMask()
{
    std::array<std::int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = (s & 7) >= 4 ? 7 : 0;
    return t;
}

constexpr std::array<std::int32_t, 64> makeQuadrantMask()
{
    std::array<std::int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = ((s & 7) >= 4 ? 7 : 0) | ((s >> 3) >= 4 ? 56 : 0);
    return t;
}

constexpr std::array<std::uint8_t, 64> makeInTriangle()
{
    std::array<std::uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = s >> 3;
        t[s] = file <= 3 && rank <= file ? 1 : 0;
    }
    return t;
}

constexpr std::array<std::uint8_t, 64> makeOffDiagonal()
{
    std::array<std::uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = (s & 7) != (s >> 3) ? 1 : 0;
    return t;
}

constexpr std::array<std::uint8_t, 64> makeOnOrBelowDiagonal()
{
    std::array<std::uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = (s & 7) >= (s >> 3) ? 1 : 0;
    return t;
}

constexpr std::array<std::int32_t, 64> makeDiagonalMirror()
{
    std::array<std::int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = (s & 7) * 8 + (s >> 3);
    return t;
}

constexpr std::array<std::int32_t, 64> makeIdentity()
{
    std::array<std::int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = s;
    return t;
}

constexpr bool kingsAdjacentOrEqual(int a, int b)
{
    const int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

using KingPairTable = std::array<std::array<std::int16_t, 64>, 64>;

// Pairs are numbered in ascending k1 * 64 + k2; pawnless boards keep the
// first king in the a1-d1-d4 triangle and, on the diagonal, the second king
// on or below it.
constexpr KingPairTable makeKingPairs(bool pawnless)
{
    KingPairTable t{};
    int next = 0;
    for (int k1 = 0; k1 < 64; ++k1) {
        for (int k2 = 0; k2 < 64; ++k2) {
            bool numbered = !kingsAdjacentOrEqual(k1, k2);
            if (pawnless) {
                numbered = numbered && makeInTriangle()[k1] && ((k1 & 7) != (k1 >> 3) || (k2 & 7) >= (k2 >> 3));
            } else {
                numbered = numbered && (k1 & 7) <= 3;
            }
            t[k1][k2] = numbered ? std::int16_t(next++) : std::int16_t(4000);
        }
    }
    return t;
}

}  // namespace index_tables_detail

constexpr std::int16_t NO_KING_PAIR = 4000;

// XOR masks that bring a square to files a-d, or into a1-d4.
inline constexpr std::array<std::int32_t, 64> FILE_MIRROR_MASK = index_tables_detail::makeFileMirrorMask();
inline constexpr std::array<std::int32_t, 64> QUADRANT_MASK = index_tables_detail::makeQuadrantMask();
// a1 b1 c1 d1 b2 c2 d2 c3 d3 d4.
inline constexpr std::array<std::uint8_t, 64> IN_TRIANGLE = index_tables_detail::makeInTriangle();
inline constexpr std::array<std::uint8_t, 64> OFF_DIAGONAL = index_tables_detail::makeOffDiagonal();
inline constexpr std::array<std::uint8_t, 64> ON_OR_BELOW_DIAGONAL = index_tables_detail::makeOnOrBelowDiagonal();
// Reflection in the a1-h8 diagonal, and the do-nothing map beside it.
inline constexpr std::array<std::int32_t, 64> DIAGONAL_MIRROR = index_tables_detail::makeDiagonalMirror();
inline constexpr std::array<std::int32_t, 64> IDENTITY_SQUARES = index_tables_detail::makeIdentity();
// Selected by the invert flag: 56 mirrors the ranks.
inline constexpr std::array<std::int32_t, 2> INVERT_MASK = {0, 56};

// [own king][other king]: pair number, or NO_KING_PAIR.
inline constexpr index_tables_detail::KingPairTable KING_PAIRS_1806 = index_tables_detail::makeKingPairs(false);
inline constexpr index_tables_detail::KingPairTable KING_PAIRS_462 = index_tables_detail::makeKingPairs(true);

// --- placement kinds --------------------------------------------------------

// The squares on which a man of the side to move may stand relative to the
// other king without giving check by contact (kind 0: any pawn square).
enum PlacementKind : int {
    PLACE_PAWN_FREE = 0,
    PLACE_PAWN = 1,
    PLACE_KNIGHT = 2,
    PLACE_BISHOP = 3,
    PLACE_ROOK = 4,
    PLACE_QUEEN = 5,
};
constexpr int PLACEMENT_KINDS = 6;
constexpr std::uint8_t NOT_ALLOWED = 0xFF;

// --- run-time tables --------------------------------------------------------

using SquareRankBlock = std::uint8_t (*)[64];  // [king][square]

extern SquareRankBlock squareRanks[PLACEMENT_KINDS];
extern std::uint8_t allowedSquareCounts[PLACEMENT_KINDS][64];

extern std::int64_t* onePieceBases1806[PLACEMENT_KINDS];
extern std::int64_t* onePieceBases462[PLACEMENT_KINDS];
extern std::int64_t* twoPieceBases1806[PLACEMENT_KINDS][PLACEMENT_KINDS];
extern std::int64_t* twoPieceBases462[PLACEMENT_KINDS][PLACEMENT_KINDS];
extern std::int64_t* threePieceBases1806[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];
extern std::int64_t* threePieceBases462[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];

extern std::int64_t onePieceTotals1806[PLACEMENT_KINDS];
extern std::int64_t onePieceTotals462[PLACEMENT_KINDS];
extern std::int64_t twoPieceTotals1806[PLACEMENT_KINDS][PLACEMENT_KINDS];
extern std::int64_t twoPieceTotals462[PLACEMENT_KINDS][PLACEMENT_KINDS];
extern std::int64_t threePieceTotals1806[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];
extern std::int64_t threePieceTotals462[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];

// Builds every run-time table once; later calls return at once.
void buildIndexTables();

// The builders behind it. Kinds of a group are given highest first.
void buildSquareRanks(int kind, SquareRankBlock ranks, std::uint8_t* counts);
void buildOnePieceBases(std::int64_t* base, const index_tables_detail::KingPairTable& pairs, int kind,
                        std::int64_t* total);
void buildTwoPieceBases(std::int64_t* base, const index_tables_detail::KingPairTable& pairs, int kindX, int kindY,
                        std::int64_t* total);
void buildThreePieceBases(std::int64_t* base, const index_tables_detail::KingPairTable& pairs, int kindX, int kindY,
                          int kindZ, std::int64_t* total);

// The total of a kind group on a board (1806 or 462): the pair count for no
// men, 0 for a group that has no table on that board.
std::int64_t pieceTotal(int board, int count, const int* kinds);

#endif
