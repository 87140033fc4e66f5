#include "search/evaluation.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

#include "board/bitboard.h"
#include "board/position.h"
#include "search/evaluation_bitbase.h"
#include "search/evaluation_colour.h"
#include "search/evaluation_king.h"
#include "search/evaluation_material.h"
#include "search/evaluation_pawns.h"
#include "search/evaluation_pieces.h"
#include "search/evaluation_tables.h"

// Large pages for the two big per-thread caches (see initializeEvaluation).
alignas(LARGE_PAGE_SIZE) PawnHashTable pawnHashTables[MAX_THREADS];
alignas(LARGE_PAGE_SIZE) KingShelterCache kingShelterCaches[MAX_THREADS];
EvaluationCache evaluationCaches[MAX_THREADS];
bool evaluationCacheBypass = false;
bool evaluationBitbaseBypass = false;

namespace {

// For the side to move.
constexpr PackedScore TEMPO = packScore(20, 10);
// Per pawn that cannot advance because its square ahead is taken.
constexpr PackedScore BLOCKED_PAWN = packScore(3, 10);
// A king on its first rank with no safe square on the second.
constexpr PackedScore BACK_RANK = packScore(10, 15);
// Two or more threats at once.
constexpr PackedScore DOUBLE_THREAT = packScore(15, 25);
constexpr int DOUBLE_THREAT_COUNT = 2;
// Weight of the advanced men by their number (16 continues the table).
constexpr int advancedWeight[17] = {0, 2, 6, 11, 17, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24};
// Space is weighed by the square of the minor pieces on the board, in quarters.
constexpr int SPACE_DIVISOR = 4;
// Kings and pieces needed before the enemy king's attackers are counted (the queen among them).
constexpr int KING_ATTACK_MIN_PIECES = 3;
// A plain value v in both halves of a packed score.
constexpr PackedScore BOTH_HALVES = 65537;
// The blend: endgame and opening halves weighed by the phase (0..GAME_PHASE_RANGE) and the
// material scale (0..SCALE_RANGE); the opening half keeps a quarter at scale 0.
constexpr int GAME_PHASE_RANGE = 256;
constexpr int SCALE_RANGE = 16;
constexpr int BLEND_DIVISOR = 4096;

// The fields the pawn cache keeps, the same list in both directions.
template <typename From, typename To> void copyPawnFields(const From& from, To* to)
{
    for (int c = 0; c < 2; ++c) {
        to->pawnAttacks[c] = from.pawnAttacks[c];
        to->passedPawns[c] = from.passedPawns[c];
        to->holes[c] = from.holes[c];
        to->pawnAttackReach[c] = from.pawnAttackReach[c];
        to->pawnChances[c] = from.pawnChances[c];
        to->pawnsOnLight[c] = from.pawnsOnLight[c];
        to->pawnsOnDark[c] = from.pawnsOnDark[c];
    }
    to->score = from.score;
}

void lookUpPawnStructure(const Position* pos, EvalInfo* info, PawnHashTable* table)
{
    const UINT64 key = pos->pawnHashValue;
    PawnHashEntry& entry = table->entries[key & (PAWN_HASH_SIZE - 1)];
    if (key != 0 && entry.key == key && !evaluationCacheBypass) {
        copyPawnFields(entry, info);
        return;
    }
    analysePawns(pos, info);
    scoreWeakPawns(pos, info);
    entry.key = key;
    copyPawnFields(*info, &entry);
}

// A king on its first rank whose second-rank neighbours are all blocked pawns
// or attacked squares.
template <Color Us> bool backRankWeak(const Position* pos, const EvalInfo* info)
{
    constexpr Color Them = 1 - Us;
    const Square k = pos->kingSquare[Us];
    if (relativeRank<Us>(k) != 0) return false;
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + Us];
    const Bitboard escape = pieceAttacks[KING][k] & relativeRankMask<Us>(1);
    const Bitboard stopped = pawns | pos->colorPieces[Them];
    const Bitboard blocked = pawns & (Us == WHITE ? stopped >> 8 : stopped << 8);
    return (escape & ~(blocked | info->attackMaps[Them])) == 0;
}

}  // namespace

int initializeEvaluation()
{
    // Every evaluation reads a random slot of each cache (6 and 8 MB per
    // thread): on large pages most of those reads find their address
    // translation cached. The advice must come before the first write.
#ifdef MADV_HUGEPAGE
    madvise(pawnHashTables, sizeof pawnHashTables, MADV_HUGEPAGE);
    madvise(kingShelterCaches, sizeof kingShelterCaches, MADV_HUGEPAGE);
#endif
    initializeEvaluationTables();
    return 0;
}

void clearPawnHashTable(PawnHashTable* table)
{
    for (PawnHashEntry& entry : table->entries) entry.key = 0;
}

void clearKingShelterCache(KingShelterCache* cache)
{
    for (KingShelterEntry& entry : cache->entries) entry.key = 0;
}

void clearEvaluationCache(EvaluationCache* cache)
{
    for (EvaluationCacheEntry& entry : cache->entries) entry.key = 0;
}

void prepareEvalInfo(const Position* pos, EvalInfo* info)
{
    for (int c = 0; c < 2; ++c) {
        info->mobilityArea[c] = ~pos->colorPieces[c] & ~info->pawnAttacks[1 - c];
        info->undefendedPieces[c] = pos->colorPieces[c] & ~info->pawnAttacks[c];
        info->threatCount[c] = 0;
        info->advancedPieceCount[c] = 0;
        info->kingAttackUnits[c] = 0;
        info->kingRingAttacks[c] = 0;
        info->kingAttackEnabled[c] = hasQueen(pos, 1 - c) && countNonPawnPieces(pos, 1 - c) >= KING_ATTACK_MIN_PIECES;
    }
    info->attackMaps[ATTACKS_ALL + WHITE] = info->pawnAttacks[WHITE];
    info->attackMaps[ATTACKS_ALL + BLACK] = info->pawnAttacks[BLACK];
    for (int i = ATTACKS_DISCOVERED; i < ATTACK_MAP_SLOTS; ++i) info->attackMaps[i] = 0;
    const Bitboard whiteKingArea = pieceAttacks[KING][pos->kingSquare[WHITE]];
    const Bitboard blackKingArea = pieceAttacks[KING][pos->kingSquare[BLACK]];
    info->kingZone[0] = whiteKingArea | whiteKingArea << 8;
    info->kingZone[1] = blackKingArea | blackKingArea >> 8;
}

EVALUATION_HOT void evaluatePositionalTerms(const Position* pos, EvalInfo* info)
{
    // scratch set-up
    prepareEvalInfo(pos, info);

    // pieces
    evaluatePieces(pos, info);

    // all attacks but the queens'
    for (Color c = WHITE; c <= BLACK; ++c)
        info->attackMaps[ATTACKS_ALL + c] |= info->attackMaps[ATTACKS_KNIGHT + c] |
                                             info->attackMaps[ATTACKS_BISHOP + c] | info->attackMaps[ATTACKS_ROOK + c];

    // king safety (plain integers: opening half only)
    const int whiteKing = evaluateKingSafety(pos, info, WHITE);
    info->score -= whiteKing;
    info->kingDangerPenalty[0] = std::max(info->kingDangerPenalty[0], whiteKing);
    const int blackKing = evaluateKingSafety(pos, info, BLACK);
    info->score += blackKing;
    info->kingDangerPenalty[1] = std::max(info->kingDangerPenalty[1], blackKing);

    // queens join the attack maps
    info->attackMaps[ATTACKS_ALL + WHITE] |= info->attackMaps[ATTACKS_QUEEN + WHITE];
    info->attackMaps[ATTACKS_ALL + BLACK] |= info->attackMaps[ATTACKS_QUEEN + BLACK];

    // blocked pawns
    const Bitboard whitePawns = pos->pieceBitboards[WHITE_PAWN];
    const Bitboard blackPawns = pos->pieceBitboards[BLACK_PAWN];
    const int blocked = countSquares(whitePawns & (pos->allPieces >> 8)) -
                        countSquares(blackPawns & (pos->allPieces << 8));
    info->score -= blocked * BLOCKED_PAWN;

    // passed pawns
    for (Bitboard set = info->passedPawns[0]; set;) evaluatePassedPawnWhite(pos, info, popHighestSquare(&set));
    for (Bitboard set = info->passedPawns[1]; set;) evaluatePassedPawnBlack(pos, info, popHighestSquare(&set));

    // mop-up of a lone king
    if (needsMopUp(pos, WHITE)) info->score -= mopUpValue(pos, WHITE) * BOTH_HALVES;
    else if (needsMopUp(pos, BLACK)) info->score += mopUpValue(pos, BLACK) * BOTH_HALVES;

    // advanced men
    const int whiteAdvanced = countSquares(pos->colorPieces[WHITE] & upperHalf);
    const int blackAdvanced = countSquares(pos->colorPieces[BLACK] & lowerHalf);
    info->score += (whiteAdvanced + info->advancedPieceCount[WHITE]) * advancedWeight[whiteAdvanced] -
                   (blackAdvanced + info->advancedPieceCount[BLACK]) * advancedWeight[blackAdvanced];

    // back rank
    if (backRankWeak<WHITE>(pos, info)) info->score -= BACK_RANK;
    if (backRankWeak<BLACK>(pos, info)) info->score += BACK_RANK;

    // space, weighted by the square of the number of minor pieces
    const int minors = countSquares(pos->pieceBitboards[WHITE_KNIGHT] | pos->pieceBitboards[BLACK_KNIGHT] |
                                    pos->pieceBitboards[WHITE_BISHOP] | pos->pieceBitboards[BLACK_BISHOP]);
    if (minors > 0) info->score += minors * minors * evaluateSpaceBalance(pos, info) / SPACE_DIVISOR;

    // multiple threats
    if (info->threatCount[WHITE] >= DOUBLE_THREAT_COUNT) info->score += DOUBLE_THREAT;
    if (info->threatCount[BLACK] >= DOUBLE_THREAT_COUNT) info->score -= DOUBLE_THREAT;
}

int blendScore(PackedScore score, const Position* pos)
{
    const int eg = endgameValue(score);
    const int mg = openingValue(score);
    const Color ahead = (eg < 0 || (eg == 0 && mg < 0)) ? BLACK : WHITE;
    const int scale = scaleFactor(pos, ahead);
    const int phase = pos->gamePhase;
    const int openingScale = (3 * scale + SCALE_RANGE) / 4;
    return (eg * scale * phase + mg * openingScale * (GAME_PHASE_RANGE - phase)) / BLEND_DIVISOR;
}

int evaluate(const Position* pos, EvalInfo* info, PawnHashTable* pawnTable, KingShelterCache* shelterCache)
{
    info->score = 0;
    info->kingDangerPenalty[0] = info->kingDangerPenalty[1] = 0;
    info->kingShelterCache = shelterCache;
    // the shelter entries are read much later: start loading them now
    __builtin_prefetch(&shelterCache->entries[kingShelterKey(pos, WHITE) & (KING_SHELTER_SIZE - 1)]);
    __builtin_prefetch(&shelterCache->entries[kingShelterKey(pos, BLACK) & (KING_SHELTER_SIZE - 1)]);

    lookUpPawnStructure(pos, info, pawnTable);

    // Kings with at most one pawn each: a known draw ends the evaluation.
    if (pos->pieceCount[WHITE] <= 2 && pos->pieceCount[BLACK] <= 2 && countNonPawnPieces(pos, WHITE) == 1 &&
        countNonPawnPieces(pos, BLACK) == 1 && pos->enPassantSquare == NO_SQUARE && !evaluationBitbaseBypass &&
        kpkProbe(pos) == 0)
        return 0;

    evaluatePositionalTerms(pos, info);

    // +1 for white, -1 for black (no branch: the side to move is hard to predict)
    const int sign = 1 - 2 * pos->activeColor;
    const PackedScore total = info->score + pos->pstScore + sign * TEMPO + materialImbalance(pos);
    return sign * blendScore(total, pos);
}

int evaluateCached(const Position* pos, EvalInfo* info, PawnHashTable* pawnTable, KingShelterCache* shelterCache,
                   EvaluationCache* evaluationCache)
{
    const UINT64 key = pos->hashValue;
    // (the bitbase switch changes evaluations: nothing is kept while it is set)
    if (evaluationCache == nullptr || key == 0 || evaluationBitbaseBypass)
        return evaluate(pos, info, pawnTable, shelterCache);
    EvaluationCacheEntry& entry = evaluationCache->entries[key & (EVALUATION_CACHE_SIZE - 1)];
    if (entry.key == key && !evaluationCacheBypass) {
        info->kingDangerPenalty[0] = entry.kingDangerPenalty[0];
        info->kingDangerPenalty[1] = entry.kingDangerPenalty[1];
        return entry.score;
    }
    const int score = evaluate(pos, info, pawnTable, shelterCache);
    const auto fits = [](std::int32_t v) { return v == std::int16_t(v); };
    if (fits(info->kingDangerPenalty[0]) && fits(info->kingDangerPenalty[1])) {
        entry.key = key;
        entry.score = score;
        entry.kingDangerPenalty[0] = std::int16_t(info->kingDangerPenalty[0]);
        entry.kingDangerPenalty[1] = std::int16_t(info->kingDangerPenalty[1]);
    }
    return score;
}
