#include "search/evaluation_king.h"

#include <algorithm>

#include "board/bitboard.h"
#include "search/evaluation.h"
#include "search/evaluation_material.h"
#include "search/evaluation_tables.h"

namespace {

// Shelter tables, by the rank index of the nearest pawn (0 = none, 1 = relative rank 2, ...).
constexpr int shelterKingFile[8] = {55, 0, 15, 40, 50, 55, 55, 55};
constexpr int shelterEdgeFile[8] = {30, 0, 5, 15, 20, 25, 25, 25};
constexpr int shelterCentreFile[8] = {30, 0, 10, 20, 25, 30, 30, 30};
constexpr int stormKingFile[8] = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr int stormEdgeFile[8] = {5, 0, 35, 15, 5, 0, 0, 0};
constexpr int diagonalShelter[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10}, {8, 0, 2, 4, 6, 7, 8, 8}, {6, 0, 2, 3, 4, 5, 6, 6}, {4, 0, 1, 2, 3, 4, 4, 4}};
// What a shelter sum of 0 becomes (so that a stored 0 never looks like no shelter).
constexpr int EMPTY_SHELTER = 10;
// An enemy pawn right in front of our pawn storms at half value from this rank index on.
constexpr int STORM_HALVED_FROM_INDEX = 3;

// Weights of the king attack index, the row of the curve a king under attack reads:
// the shelter in sixteenths,
constexpr int SHELTER_PER_INDEX = 16;
// the attackers times their summed weights, halved and capped,
constexpr int ATTACK_WEIGHT_DIVISOR = 2;
constexpr int ATTACK_WEIGHT_CAP = 25;
// the attacker's phase weight plus this offset times the king-square weight, in 24ths,
constexpr int ATTACKER_MATERIAL_OFFSET = 12;
constexpr int ATTACKER_MATERIAL_DIVISOR = 24;
// each weak neighbour square of the king and each attack on its ring,
constexpr int PER_WEAK_SQUARE = 3;
constexpr int PER_RING_ATTACK = 3;
// each safe square of a slider aiming through its own man (attacker waits, attacker to move),
constexpr int PER_DISCOVERED_SQUARE = 1;
constexpr int PER_DISCOVERED_SQUARE_TO_MOVE = 2;
// each weak square the queen hits with support (attacker waits, attacker to move);
constexpr int PER_QUEEN_CONTACT = 3;
constexpr int PER_QUEEN_CONTACT_TO_MOVE = 6;
// every safe check counts 1. Storming pawns next to the king count as half an attacker.
constexpr int STORM_PAWNS_PER_ATTACKER = 2;

// Rank index, from colour c's side, of c's nearest man of the set (0 = none).
inline int nearestIndex(Bitboard set, Color c)
{
    if (!set) return 0;
    return c == WHITE ? rankOf(lowestSquare(set)) : 7 - rankOf(getHighestSquare(set));
}

}  // namespace

UINT64 kingShelterKey(const Position* pos, Color c)
{
    const int rights = c == WHITE ? 16 + (pos->castlingRights & 3) : 32 + (pos->castlingRights & 12);
    return pos->pawnHashValue ^ zobristKeys[c][pos->kingSquare[c]] ^ zobristKeys[2][rights];
}

int kingShelter(const Position* pos, Square k, Color c)
{
    const int kingFile = fileOf(k);
    const Bitboard zone = rankMask[rankOf(k)] | ranksAhead[c][k];
    const Bitboard own = pos->pieceBitboards[WHITE_PAWN + c] & zone;
    const Bitboard enemy = pos->pieceBitboards[WHITE_PAWN + 1 - c] & zone;

    const Bitboard towardCentre = kingFile < 4 ? filesEast[k] : filesWest[k];
    const int foldedFile = kingFile < 4 ? kingFile : 7 - kingFile;
    int sum = diagonalShelter[foldedFile][nearestIndex(pieceAttacks[BISHOP][k] & towardCentre & own, c)];

    auto fileValue = [&](int file, const int* shelter, const int* storm) {
        const int ownIndex = nearestIndex(own & fileMask[file], c);
        const int stormIndex = nearestIndex(enemy & fileMask[file], c);
        int stormValue = storm[stormIndex];
        if (ownIndex && stormIndex == ownIndex + 1 && stormIndex >= STORM_HALVED_FROM_INDEX) stormValue /= 2;
        return shelter[ownIndex] + stormValue;
    };
    sum += fileValue(kingFile, shelterKingFile, stormKingFile);
    // for a king on files a-d the lower file is toward the edge
    if (kingFile > 0)
        sum += kingFile < 4 ? fileValue(kingFile - 1, shelterEdgeFile, stormEdgeFile)
                            : fileValue(kingFile - 1, shelterCentreFile, stormKingFile);
    if (kingFile < 7)
        sum += kingFile < 4 ? fileValue(kingFile + 1, shelterCentreFile, stormKingFile)
                            : fileValue(kingFile + 1, shelterEdgeFile, stormEdgeFile);
    return sum == 0 ? EMPTY_SHELTER : sum;
}

int kingShelterCached(const Position* pos, Color c, KingShelterCache* cache)
{
    const UINT64 key = kingShelterKey(pos, c);
    KingShelterEntry& entry = cache->entries[key & (KING_SHELTER_SIZE - 1)];
    if (entry.key == key && key != 0 && !evaluationCacheBypass) return entry.value;
    const int here = kingShelter(pos, pos->kingSquare[c], c);
    int best = here;
    if (pos->castlingRights & (c == WHITE ? WHITE_SHORT : BLACK_SHORT))
        best = std::min(best, kingShelter(pos, c == WHITE ? G1 : G8, c));
    if (pos->castlingRights & (c == WHITE ? WHITE_LONG : BLACK_LONG))
        best = std::min(best, kingShelter(pos, c == WHITE ? B1 : B8, c));
    const int value = (here + best) / 2;
    entry.key = key;
    entry.value = value;
    return value;
}

EVALUATION_HOT int evaluateKingSafety(const Position* pos, EvalInfo* info, Color c)
{
    const Color attacker = 1 - c;
    const Square king = pos->kingSquare[c];
    const int shelter = kingShelterCached(pos, c, info->kingShelterCache);
    if (!info->kingAttackEnabled[c]) return shelter;

    const int ring = info->kingRingAttacks[attacker];
    if (ring <= 0) return shelter;
    const Bitboard front = pieceAttacks[KING][king] & fileAheadMask[c][king];
    const int stormPawns = countSquares(kingPawnSources[king][attacker] & pos->pieceBitboards[WHITE_PAWN + attacker] &
                                        ~front);
    const std::int32_t units = info->kingAttackUnits[attacker];
    int attackers = (units + 32768) >> 16;
    const int weight = int(std::int16_t(std::uint16_t(units & 0xFFFF)));
    attackers += stormPawns / STORM_PAWNS_PER_ATTACKER;
    if (attackers <= 1) return shelter;

    const Bitboard neighbours = pieceAttacks[KING][king];
    const Bitboard own = info->attackMaps[ATTACKS_ALL + attacker] | pieceAttacks[KING][pos->kingSquare[attacker]];
    const Bitboard queen = info->attackMaps[ATTACKS_QUEEN + attacker];
    const Bitboard defence = info->attackMaps[ATTACKS_ALL + c] | info->attackMaps[ATTACKS_QUEEN + c];
    const Bitboard weak = neighbours & (own | queen) & ~defence;
    const Bitboard safe = ~defence & ~pos->colorPieces[attacker];
    const int kingSquareWeight = kingPositionWeight[relativeSquare(king, c)];
    const bool attackerToMove = pos->activeColor == attacker;

    int index = shelter / SHELTER_PER_INDEX + std::min(attackers * weight / ATTACK_WEIGHT_DIVISOR, ATTACK_WEIGHT_CAP) +
                (phaseWeightOfColor(pos, attacker) + ATTACKER_MATERIAL_OFFSET) * kingSquareWeight /
                    ATTACKER_MATERIAL_DIVISOR +
                PER_WEAK_SQUARE * countSquares(weak) + PER_RING_ATTACK * ring;
    index += countSquares(safe & info->attackMaps[ATTACKS_DISCOVERED + attacker]) *
             (attackerToMove ? PER_DISCOVERED_SQUARE_TO_MOVE : PER_DISCOVERED_SQUARE);
    index += countSquares(queen & own & weak) * (attackerToMove ? PER_QUEEN_CONTACT_TO_MOVE : PER_QUEEN_CONTACT);
    // safe checks
    const Bitboard rookChecks = getRookAttacks(king, pos->allPieces) & safe;
    const Bitboard bishopChecks = getBishopAttacks(king, pos->allPieces) & safe;
    const Bitboard knightChecks = pieceAttacks[KNIGHT][king] & safe;
    index += countSquares(queen & rookChecks) + countSquares(rookChecks & info->attackMaps[ATTACKS_ROOK + attacker]) +
             countSquares(queen & bishopChecks) +
             countSquares(bishopChecks & info->attackMaps[ATTACKS_BISHOP + attacker]) +
             countSquares(knightChecks & info->attackMaps[ATTACKS_KNIGHT + attacker]);
    index = std::min(index, KING_SAFETY_CURVE_SIZE - 1);
    return shelter + kingSafetyCurve[index];
}

namespace {

template <Color c> [[gnu::always_inline]] inline int spaceOf(const Position* pos, const EvalInfo* info)
{
    constexpr Color them = 1 - c;
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + c];
    const Bitboard safe = spaceArea[c] & ~info->pawnAttacks[them] & ~pawns &
                          ~(info->attackMaps[ATTACKS_ALL + them] & ~info->attackMaps[ATTACKS_ALL + c]);
    const Bitboard behind = c == WHITE ? (pawns >> 8) | (pawns >> 16) : (pawns << 8) | (pawns << 16);
    return countSquares(safe) + countSquares(safe & behind);
}

}  // namespace

int evaluateSpace(const Position* pos, const EvalInfo* info, Color c)
{
    return c == WHITE ? spaceOf<WHITE>(pos, info) : spaceOf<BLACK>(pos, info);
}

EVALUATION_HOT int evaluateSpaceBalance(const Position* pos, const EvalInfo* info)
{
    return spaceOf<WHITE>(pos, info) - spaceOf<BLACK>(pos, info);
}
