/*
 * Works out how many ways a group of one to three men can stand for each numbered king pair, and
 * adds these counts up into tables of starting numbers and totals. buildIndexTables drives it:
 * first the allowed squares per kind and king are ranked and counted, then the base builders turn
 * those counts into running sums. The results live in the globals below, which start out null or
 * zero, so they mean nothing until that function has run. pieceTotal then reads the totals back by
 * board and group.
 */
#include "tablebase/index_tables.h"

#include <cstring>

#include "tablebase/memory.h"

SquareRankBlock squareRanks[PLACEMENT_KINDS];
std::uint8_t allowedSquareCounts[PLACEMENT_KINDS][64];

// Base tables are indexed by king-pair number and hold the placements of all lower-numbered pairs.
// Kinds go highest first, so a slot such as [PLACE_KNIGHT][PLACE_QUEEN] stays null.
std::int64_t* onePieceBases1806[PLACEMENT_KINDS];
std::int64_t* onePieceBases462[PLACEMENT_KINDS];
std::int64_t* twoPieceBases1806[PLACEMENT_KINDS][PLACEMENT_KINDS];
std::int64_t* twoPieceBases462[PLACEMENT_KINDS][PLACEMENT_KINDS];
std::int64_t* threePieceBases1806[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];
std::int64_t* threePieceBases462[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];

std::int64_t onePieceTotals1806[PLACEMENT_KINDS];
std::int64_t onePieceTotals462[PLACEMENT_KINDS];
std::int64_t twoPieceTotals1806[PLACEMENT_KINDS][PLACEMENT_KINDS];
std::int64_t twoPieceTotals462[PLACEMENT_KINDS][PLACEMENT_KINDS];
std::int64_t threePieceTotals1806[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];
std::int64_t threePieceTotals462[PLACEMENT_KINDS][PLACEMENT_KINDS][PLACEMENT_KINDS];

namespace {

std::uint8_t indexTablesBuilt = 0;

using index_tables_detail::KingPairTable;

// May a man of this kind stand on s when the other king is on king?
bool isAllowedSquare(int kind, int king, int s)
{
    if (s == king) return false;
    const int df = (s & 7) - (king & 7), dr = (s >> 3) - (king >> 3);
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (kind) {
    case PLACE_PAWN_FREE: return s >= 8 && s <= 55;
    // Seen as a pawn moving up the board: with the king on e5 (36), d4 (27) and f4 (29) are
    // refused because a pawn there would give check.
    case PLACE_PAWN: return s >= 8 && s <= 55 && !(dr == -1 && adf == 1);
    case PLACE_KNIGHT: return !((adf == 1 && adr == 2) || (adf == 2 && adr == 1));
    case PLACE_BISHOP: return !(adf == 1 && adr == 1);
    case PLACE_ROOK: return !(adf + adr == 1);
    default: return !(adf <= 1 && adr <= 1);
    }
}

// Squares left to one man of the kind for the pair: counted relative to the
// other king, without the own king's square.
std::int64_t availableSquares(int kind, int ownKing, int otherKing)
{
    // The own king takes a square away only if that square was counted at all. For a knight with
    // the other king on a1, 61 squares are allowed; an own king on c1 leaves 60, while one on c2,
    // already excluded, leaves 61.
    return allowedSquareCounts[kind][otherKing] - (squareRanks[kind][otherKing][ownKing] != NOT_ALLOWED ? 1 : 0);
}

std::int64_t choose(std::int64_t n, int k)
{
    // Handles k from 1 to 3 only; any other k falls through to the formula for three. The
    // divisions are exact, being products of consecutive integers.
    if (k == 1) return n;
    if (k == 2) return n * (n - 1) / 2;
    return n * (n - 1) * (n - 2) / 6;
}

// Placements of a group (kinds highest first, like kinds adjacent) for one pair.
std::int64_t placementCount(int count, const int* kinds, int ownKing, int otherKing)
{
    std::int64_t product = 1;
    for (int i = 0; i < count;) {
        // Like men are interchangeable, so a run counts as one combination. Runs of different
        // kinds are multiplied without removing shared squares. Two queens and a knight with kings
        // on c1 and a1 give 59 * 58 / 2 * 60 = 102660.
        int run = 1;
        while (i + run < count && kinds[i + run] == kinds[i]) ++run;
        product *= choose(availableSquares(kinds[i], ownKing, otherKing), run);
        i += run;
    }
    return product;
}

void buildPieceBases(std::int64_t* base, const KingPairTable& pairs, int count, const int* kinds, std::int64_t* total)
{
    std::int64_t sum = 0;
    // This must be the order in which makeKingPairs hands out its numbers, so that the bases rise
    // with the pair number.
    for (int k1 = 0; k1 < 64; ++k1) {
        for (int k2 = 0; k2 < 64; ++k2) {
            if (pairs[k1][k2] == NO_KING_PAIR) continue;
            // Stored before the pair's own count is added, so the first pair starts at 0 and the
            // final sum is the total.
            base[pairs[k1][k2]] = sum;
            sum += placementCount(count, kinds, k1, k2);
        }
    }
    *total = sum;
}

std::int64_t* newBaseTable(int board)
{
    return static_cast<std::int64_t*>(allocTablebaseMemory(sizeof(std::int64_t) * std::size_t(board)));
}

}  // namespace

void buildSquareRanks(int kind, SquareRankBlock ranks, std::uint8_t* counts)
{
    // Squares outside the loop below, such as the first and last rank for pawns, keep this marker.
    // No rank can reach 0xFF, as there are only 64 squares.
    std::memset(ranks, NOT_ALLOWED, 64 * 64);
    const int first = kind <= PLACE_PAWN ? 8 : 0;
    const int last = kind <= PLACE_PAWN ? 55 : 63;
    for (int king = 0; king < 64; ++king) {
        int running = 0;
        for (int s = first; s <= last; ++s) {
            // Ranks close up over refused squares: for a knight with the king on a1, b2 (9) has
            // rank 8, c2 (10) has none and d2 (11) has rank 9.
            if (isAllowedSquare(kind, king, s)) ranks[king][s] = std::uint8_t(running++);
        }
        counts[king] = std::uint8_t(running);
    }
}

void buildOnePieceBases(std::int64_t* base, const KingPairTable& pairs, int kind, std::int64_t* total)
{
    const int kinds[1] = {kind};
    buildPieceBases(base, pairs, 1, kinds, total);
}

void buildTwoPieceBases(std::int64_t* base, const KingPairTable& pairs, int kindX, int kindY, std::int64_t* total)
{
    const int kinds[2] = {kindX, kindY};
    buildPieceBases(base, pairs, 2, kinds, total);
}

void buildThreePieceBases(std::int64_t* base, const KingPairTable& pairs, int kindX, int kindY, int kindZ,
                          std::int64_t* total)
{
    const int kinds[3] = {kindX, kindY, kindZ};
    buildPieceBases(base, pairs, 3, kinds, total);
}

void buildIndexTables()
{
    if (indexTablesBuilt) return;
    indexTablesBuilt = 1;

    // Must come before any base table, since availableSquares reads both the ranks and the counts.
    for (int kind = 0; kind < PLACEMENT_KINDS; ++kind) {
        squareRanks[kind] = static_cast<SquareRankBlock>(allocTablebaseMemory(64 * 64));
        buildSquareRanks(kind, squareRanks[kind], allowedSquareCounts[kind]);
    }

    // Free pawns (kind 0) come only in groups of their own; pawnless boards
    // have no pawn kinds at all.
    for (int x = 0; x < PLACEMENT_KINDS; ++x) {
        onePieceBases1806[x] = newBaseTable(1806);
        buildOnePieceBases(onePieceBases1806[x], KING_PAIRS_1806, x, &onePieceTotals1806[x]);
        if (x >= PLACE_KNIGHT) {
            onePieceBases462[x] = newBaseTable(462);
            buildOnePieceBases(onePieceBases462[x], KING_PAIRS_462, x, &onePieceTotals462[x]);
        }
    }

    twoPieceBases1806[0][0] = newBaseTable(1806);
    buildTwoPieceBases(twoPieceBases1806[0][0], KING_PAIRS_1806, 0, 0, &twoPieceTotals1806[0][0]);
    threePieceBases1806[0][0][0] = newBaseTable(1806);
    buildThreePieceBases(threePieceBases1806[0][0][0], KING_PAIRS_1806, 0, 0, 0, &threePieceTotals1806[0][0][0]);

    for (int x = PLACE_PAWN; x < PLACEMENT_KINDS; ++x) {
        for (int y = PLACE_PAWN; y <= x; ++y) {
            twoPieceBases1806[x][y] = newBaseTable(1806);
            buildTwoPieceBases(twoPieceBases1806[x][y], KING_PAIRS_1806, x, y, &twoPieceTotals1806[x][y]);
            // y is the lowest kind of the pair, so this test alone keeps pawns out of the 462
            // tables.
            if (y >= PLACE_KNIGHT) {
                twoPieceBases462[x][y] = newBaseTable(462);
                buildTwoPieceBases(twoPieceBases462[x][y], KING_PAIRS_462, x, y, &twoPieceTotals462[x][y]);
            }
            for (int z = PLACE_PAWN; z <= y; ++z) {
                threePieceBases1806[x][y][z] = newBaseTable(1806);
                buildThreePieceBases(threePieceBases1806[x][y][z], KING_PAIRS_1806, x, y, z,
                                     &threePieceTotals1806[x][y][z]);
                if (z >= PLACE_KNIGHT) {
                    threePieceBases462[x][y][z] = newBaseTable(462);
                    buildThreePieceBases(threePieceBases462[x][y][z], KING_PAIRS_462, x, y, z,
                                         &threePieceTotals462[x][y][z]);
                }
            }
        }
    }
}

std::int64_t pieceTotal(int board, int count, const int* kinds)
{
    const bool wide = board == 1806;
    switch (count) {
    // kinds is not read here, so it may be null for an empty group.
    case 0: return board;
    case 1: return wide ? onePieceTotals1806[kinds[0]] : onePieceTotals462[kinds[0]];
    case 2: return wide ? twoPieceTotals1806[kinds[0]][kinds[1]] : twoPieceTotals462[kinds[0]][kinds[1]];
    case 3:
        return wide ? threePieceTotals1806[kinds[0]][kinds[1]][kinds[2]]
                    : threePieceTotals462[kinds[0]][kinds[1]][kinds[2]];
    default: return 0;
    }
}
