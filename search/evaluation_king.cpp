#include "search/evaluation_king.h"

#include <algorithm>

#include "board/bitboard.h"
#include "search/evaluation.h"
#include "search/evaluation_material.h"
#include "search/evaluation_tables.h"

namespace {

// By the rank index of the nearest pawn (0 = none, 1 = relative rank 2, ...).
constexpr int shelterKingFile[8] = {55, 0, 15, 40, 50, 55, 55, 55};
constexpr int shelterEdgeFile[8] = {30, 0, 5, 15, 20, 25, 25, 25};
constexpr int shelterCentreFile[8] = {30, 0, 10, 20, 25, 30, 30, 30};
constexpr int stormKingFile[8] = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr int stormEdgeFile[8] = {5, 0, 35, 15, 5, 0, 0, 0};
constexpr int diagonalShelter[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10}, {8, 0, 2, 4, 6, 7, 8, 8}, {6, 0, 2, 3, 4, 5, 6, 6}, {4, 0, 1, 2, 3, 4, 4, 4}};

// Rank index, from colour c's side, of c's nearest man of the set (0 = none).
inline int nearestIndex(Bitboard set, Color c)
{
    if (!set) return 0;
    return c == WHITE ? rankOf(getLowestSquare(set)) : 7 - rankOf(getHighestSquare(set));
}

} // namespace

UINT64 kingShelterKey(const Position* pos, Color c)
{
    const int rights = c == WHITE ? 16 + (pos->castlingRights & 3) : 32 + (pos->castlingRights & 12);
    return pos->pawnHashValue ^ zobristKeys[c][pos->kingSquare[c]] ^ zobristKeys[2][rights];
}

int kingShelter(const Position* pos, Square k, Color c)
{
    const int f = fileOf(k);
    const Bitboard zone = rankMask[rankOf(k)] | ranksAhead[c][k];
    const Bitboard own = pos->pieceBitboards[WHITE_PAWN + c] & zone;
    const Bitboard enemy = pos->pieceBitboards[WHITE_PAWN + 1 - c] & zone;

    const Bitboard towardCentre = f < 4 ? filesEast[k] : filesWest[k];
    int sum = diagonalShelter[f < 4 ? f : 7 - f][nearestIndex(pieceAttacks[BISHOP][k] & towardCentre & own, c)];

    auto fileValue = [&](int file, const int* shelter, const int* storm) {
        const int ownIndex = nearestIndex(own & fileMask[file], c);
        const int stormIndex = nearestIndex(enemy & fileMask[file], c);
        int stormValue = storm[stormIndex];
        if (ownIndex && stormIndex == ownIndex + 1 && stormIndex >= 3) stormValue /= 2;
        return shelter[ownIndex] + stormValue;
    };
    sum += fileValue(f, shelterKingFile, stormKingFile);
    // for a king on files a-d the lower file is toward the edge
    if (f > 0) sum += f < 4 ? fileValue(f - 1, shelterEdgeFile, stormEdgeFile) : fileValue(f - 1, shelterCentreFile, stormKingFile);
    if (f < 7) sum += f < 4 ? fileValue(f + 1, shelterCentreFile, stormKingFile) : fileValue(f + 1, shelterEdgeFile, stormEdgeFile);
    return sum == 0 ? 10 : sum;
}

int kingShelterCached(const Position* pos, Color c, KingShelterCache* cache)
{
    const UINT64 key = kingShelterKey(pos, c);
    KingShelterEntry& entry = cache->entries[key & (KING_SHELTER_SIZE - 1)];
    if (entry.key == key && key != 0 && !evaluationCacheBypass) return entry.value;
    const int d = kingShelter(pos, pos->kingSquare[c], c);
    int best = d;
    if (pos->castlingRights & (c == WHITE ? WHITE_SHORT : BLACK_SHORT))
        best = std::min(best, kingShelter(pos, c == WHITE ? G1 : G8, c));
    if (pos->castlingRights & (c == WHITE ? WHITE_LONG : BLACK_LONG))
        best = std::min(best, kingShelter(pos, c == WHITE ? B1 : B8, c));
    const int value = (d + best) / 2;
    entry.key = key;
    entry.value = value;
    return value;
}

EVALUATION_HOT int evaluateKingSafety(const Position* pos, EvalInfo* info, Color c)
{
    const Color x = 1 - c;
    const Square k = pos->kingSquare[c];
    const int a = kingShelterCached(pos, c, info->kingShelterCache);
    if (!info->kingAttackEnabled[c]) return a;

    const Bitboard front = pieceAttacks[KING][k] & fileAheadMask[c][k];
    const int h = countSquares(kingPawnSources[k][x] & pos->pieceBitboards[WHITE_PAWN + x] & ~front);
    const std::int32_t units = info->kingAttackUnits[x];
    int attackers = (units + 32768) >> 16;
    const int weight = int(std::int16_t(std::uint16_t(units & 0xFFFF)));
    attackers += h / 2;
    const int ring = info->kingRingAttacks[x];
    if (attackers <= 1 || ring <= 0) return a;

    const Bitboard neighbours = pieceAttacks[KING][k];
    const Bitboard own = info->attackMaps[x] | pieceAttacks[KING][pos->kingSquare[x]];
    const Bitboard queen = info->attackMaps[10 + x];
    const Bitboard defence = info->attackMaps[c] | info->attackMaps[10 + c];
    const Bitboard weak = neighbours & (own | queen) & ~defence;
    const Bitboard safe = ~defence & ~pos->colorPieces[x];
    const int w = kingPositionWeight[relativeSquare(k, c)];
    const bool attackerToMove = pos->activeColor == x;

    int l = a / 16 + std::min(attackers * weight / 2, 25) + (phaseWeightOfColor(pos, x) + 12) * w / 24 +
            3 * countSquares(weak) + 3 * ring;
    l += countSquares(safe & info->attackMaps[2 + x]) * (attackerToMove ? 2 : 1);
    l += countSquares(queen & own & weak) * (attackerToMove ? 6 : 3);
    const Bitboard r = getRookAttacks(k, pos->allPieces) & safe;
    const Bitboard b = getBishopAttacks(k, pos->allPieces) & safe;
    const Bitboard n = pieceAttacks[KNIGHT][k] & safe;
    l += countSquares(queen & r) + countSquares(r & info->attackMaps[8 + x]) + countSquares(queen & b) +
         countSquares(b & info->attackMaps[6 + x]) + countSquares(n & info->attackMaps[4 + x]);
    l = std::min(l, KING_SAFETY_CURVE_SIZE - 1);
    return a + kingSafetyCurve[l];
}

EVALUATION_HOT int evaluateSpace(const Position* pos, const EvalInfo* info, Color c)
{
    const Color x = 1 - c;
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + c];
    const Bitboard safe = spaceArea[c] & ~info->pawnAttacks[x] & ~pawns & ~(info->attackMaps[x] & ~info->attackMaps[c]);
    const Bitboard behind = c == WHITE ? (pawns >> 8) | (pawns >> 16) : (pawns << 8) | (pawns << 16);
    return countSquares(safe) + countSquares(safe & behind);
}
