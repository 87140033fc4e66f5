#include "search/evaluation_pawns.h"

#include <algorithm>

#include "board/bitboard.h"
#include "board/position.h"
#include "search/evaluation_colour.h"
#include "search/evaluation_material.h"
#include "search/evaluation_tables.h"

namespace {

constexpr PackedScore S(int mg, int eg) { return packScore(mg, eg); }

constexpr PackedScore backwardPenalty[8] = {S(7, 9),   S(10, 10), S(12, 10), S(12, 10),
                                            S(12, 10), S(12, 10), S(10, 10), S(7, 9)};
constexpr PackedScore backwardOpenPenalty[8] = {S(11, 13), S(15, 14), S(18, 14), S(18, 14),
                                                S(18, 14), S(18, 14), S(15, 14), S(11, 13)};
constexpr PackedScore isolatedPenalty[8] = {S(9, 9),   S(13, 11), S(14, 11), S(14, 11),
                                            S(14, 11), S(14, 11), S(13, 11), S(9, 9)};
constexpr PackedScore isolatedOpenPenalty[8] = {S(13, 14), S(19, 16), S(21, 16), S(21, 16),
                                                S(21, 16), S(21, 16), S(19, 16), S(13, 14)};
constexpr PackedScore connectedBonus[8] = {S(4, 0), S(5, 0), S(5, 0), S(6, 0), S(6, 0), S(5, 0), S(5, 0), S(4, 0)};
constexpr PackedScore doubledPenalty[8] = {S(5, 13), S(7, 15), S(8, 15), S(8, 15),
                                           S(8, 15), S(8, 15), S(7, 15), S(5, 13)};
constexpr PackedScore candidateBonus[8] = {S(0, 0),   S(2, 5),   S(2, 5), S(5, 11),
                                           S(13, 26), S(32, 64), S(0, 0), S(0, 0)};
constexpr PackedScore BARRIER_WEAK_PAWN = S(2, 3);

constexpr Bitboard fillUp(Bitboard x)
{
    x |= x << 8;
    x |= x << 16;
    return x | x << 32;
}
constexpr Bitboard fillDown(Bitboard x)
{
    x |= x >> 8;
    x |= x >> 16;
    return x | x >> 32;
}

// Colour-relative helpers: "forward" is up for white, down for black.
template <Color Us> constexpr Bitboard forward(Bitboard x) { return Us == WHITE ? x << 8 : x >> 8; }
template <Color Us> constexpr Bitboard backward(Bitboard x) { return Us == WHITE ? x >> 8 : x << 8; }
template <Color Us> constexpr Bitboard attacksFrom(Bitboard x) { return Us == WHITE ? pawnAttacksUp(x) : pawnAttacksDown(x); }
template <Color Us> constexpr Bitboard fillForward(Bitboard x) { return Us == WHITE ? fillUp(x) : fillDown(x); }
template <Color Us> constexpr Bitboard fillBackward(Bitboard x) { return Us == WHITE ? fillDown(x) : fillUp(x); }

// The pawn fields of one colour that need both colours' spans.
template <Color Us> [[gnu::always_inline]] inline void analyseColor(const Position* pos, EvalInfo* info, const Bitboard attackSpan[2])
{
    constexpr Color Them = 1 - Us;
    const Bitboard own = pos->pieceBitboards[WHITE_PAWN + Us];
    const Bitboard enemy = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard pawns = own | enemy;
    const Bitboard ownAttacks = info->pawnAttacks[Us], enemyAttacks = info->pawnAttacks[Them];

    info->passedPawns[Us] = own & ~info->pawnRearSpan[Us] & ~info->pawnFrontSpan[Them] & ~attackSpan[Them];

    const Bitboard besideOwn = sideNeighbours(own);
    const Bitboard safeBeside = besideOwn & ~pawns & ~enemyAttacks;
    const Bitboard stepSquares = backward<Us>(safeBeside);
    const Bitboard doubleStepSquares = stepSquares & relativeRankMask<Us>(2) & ~pawns & ~enemyAttacks;
    info->weakPawns[Us] =
        own & ~besideOwn & ~attackSpan[Us] & ~stepSquares & ~backward<Us>(doubleStepSquares);

    info->candidatePawns[Us] = own & ~info->passedPawns[Us] & (besideOwn | attackSpan[Us]) &
                               ~info->pawnRearSpan[Us] & ~info->pawnFrontSpan[Them];

    info->fixedPawns[Us] = own & (relativeRankMask<Us>(4) | relativeRankMask<Us>(5)) & backward<Us>(enemy) &
                           ~attackSpan[Them] & ~sideNeighbours(enemy) & ownAttacks;

    // Squares doubly attacked by the enemy's mutually defended pawns that our
    // pawns can never contest, and everything behind them (for us).
    const Bitboard defended = enemy & enemyAttacks;
    const Bitboard doubly = Them == WHITE ? ((defended & notFileA) << 7) & ((defended & notFileH) << 9)
                                          : ((defended & notFileA) >> 9) & ((defended & notFileH) >> 7);
    info->pawnBarrier[Us] = fillBackward<Us>(doubly & ~attackSpan[Us]);

    info->pawnChances[Us] = (info->passedPawns[Us] | info->candidatePawns[Us] | info->fixedPawns[Us]) != 0;

    const Bitboard stepOk = ~enemyAttacks | ownAttacks;
    const Bitboard single = forward<Us>(own) & ~pawns & stepOk;
    const Bitboard firstStep = forward<Us>(own & relativeRankMask<Us>(1)) & ~pawns & ~enemyAttacks;
    const Bitboard twice = forward<Us>(firstStep) & ~pawns & stepOk;
    info->pawnAttackReach[Us] = attacksFrom<Us>(own | single | twice);

    int light = 0, dark = 0;
    const Bitboard blocked = own & backward<Us>(enemy);
    for (Bitboard set = own; set;) {
        const Square s = popHighestSquare(&set);
        const int weight = pawnSquareWeight[s] * (((blocked >> s) & 1) ? 2 : 1);
        if ((lightSquares >> s) & 1) light += weight;
        else dark += weight;
    }
    info->pawnsOnLight[Us] = light;
    info->pawnsOnDark[Us] = dark;

    info->connectedPawns[Us] = own & (besideOwn | ownAttacks);
}

template <Color Us> [[gnu::always_inline]] inline PackedScore scoreColor(const Position* pos, const EvalInfo* info)
{
    constexpr Color Them = 1 - Us;
    const Bitboard own = pos->pieceBitboards[WHITE_PAWN + Us];
    const Bitboard enemy = pos->pieceBitboards[WHITE_PAWN + Them];
    PackedScore score = 0;

    for (Bitboard set = info->weakPawns[Us]; set;) {
        const Square s = popHighestSquare(&set);
        const int file = fileOf(s);
        const bool open = !((info->pawnFrontSpan[Them] | info->doubledPawns[Us]) >> s & 1);
        if (adjacentFilesMask[s] & own) score -= open ? backwardOpenPenalty[file] : backwardPenalty[file];
        else score -= open ? isolatedOpenPenalty[file] : isolatedPenalty[file];
        if ((info->pawnBarrier[Us] >> s) & 1) score -= BARRIER_WEAK_PAWN;
    }
    for (Bitboard set = info->candidatePawns[Us]; set;) {
        const Square s = popHighestSquare(&set);
        const int supporters = countSquares(own & adjacentFilesBehindMask[Us][s]);
        const int sentries = countSquares(enemy & adjacentFilesAheadMask[Us][s]);
        const int defenders = countSquares(own & pieceAttacks[WHITE_PAWN + Them][s]);
        const int attackers = countSquares(enemy & pieceAttacks[WHITE_PAWN + Us][s]);
        if (supporters >= sentries && defenders >= attackers)
            score += candidateBonus[relativeRank<Us>(s)];
    }
    for (Bitboard set = info->connectedPawns[Us]; set;) score += connectedBonus[fileOf(popHighestSquare(&set))];
    for (Bitboard set = info->doubledPawns[Us]; set;) score -= doubledPenalty[fileOf(popHighestSquare(&set))];
    return score;
}

// Kings that escort their pawn to promotion on their own.
template <Color Us> bool kingEscorts(const Position* pos, Square king, Square pawn)
{
    const int file = fileOf(pawn);
    const int kingRank = relativeRank<Us>(king);
    const int pawnRank = relativeRank<Us>(pawn);
    if (file >= 1 && file <= 6) {
        if (kingRank != 5 && kingRank != 6) return false;
        if (kingRank <= pawnRank || fileDistance[king][pawn] > 1) return false;
    } else {
        if (kingRank != 6 && kingRank != 7) return false;
        if (fileDistance[king][pawn] != 1) return false;
    }
    if (squareDistance[king][pawn] > 2) return false;
    if (pos->activeColor != Us && squareDistance[king][pawn] != 1 &&
        squareDistance[pos->kingSquare[1 - Us]][pawn] <= 1)
        return false;
    return true;
}

template <Color Us> void evaluatePassedPawn(const Position* pos, EvalInfo* info, Square s)
{
    constexpr Color Them = 1 - Us;
    const int d = relativeRank<Us>(s);
    const int file = fileOf(s);
    const Square ownKing = pos->kingSquare[Us], enemyKing = pos->kingSquare[Them];
    const Square stop = Us == WHITE ? s + 8 : s - 8;
    const Bitboard path = fileAheadMask[Us][s];
    const int c = 118 - 3 * phaseWeightOfColor(pos, Them);
    PackedScore score = 0;

    bool unstoppable = false;
    if (pos->pieceCount[Them] - pos->pawnCount[Them] == 1) {
        const Square squareBase = pos->activeColor == Us ? s : (Us == WHITE ? s - 8 : s + 8);
        const Square promotion = Us == WHITE ? makeSquare(file, 7) : makeSquare(file, 0);
        if (!((squareOfPawn[Us][squareBase] >> enemyKing) & 1) && !(path & pos->colorPieces[Us])) {
            unstoppable = true;
        } else if (squareDistance[ownKing][s] == 1) {
            unstoppable = squareDistance[ownKing][promotion] <= 1 &&
                          !(fileOf(ownKing) == file && (file == 0 || file == 7));
        } else if (!info->pawnChances[Them] && kingEscorts<Us>(pos, ownKing, s)) {
            unstoppable = true;
        }
        if (unstoppable) score += packScore(0, passedPawnRankBonus[d]);
    }

    const int g = (d - 1) * (d - 2);
    int v = 10 * (d - 1) * (d - 1) + 10;
    if (g > 0 && !unstoppable) {
        v += 6 * g * squareDistance[enemyKing][stop] - 4 * g * squareDistance[ownKing][stop];
        if (pos->board[stop] == NO_PIECE) {
            const Bitboard enemyMen = pos->colorPieces[Them];
            Bitboard hit = path & (pieceAttacks[KING][enemyKing] | info->attackMaps[Them]);
            if ((info->attackMaps[Them] >> s) & 1) {
                const Bitboard behind = getRookAttacks(s, pos->allPieces) & fileAheadMask[Them][s];
                if (behind & getRooksAndQueens(pos, Them)) hit = path;
            }
            const Bitboard defence = info->attackMaps[Us] | pieceAttacks[KING][ownKing];
            if ((path & enemyMen) || hit) v += (((path & enemyMen) | hit) & ~defence) ? 6 * g : 10 * g;
            else v += (path & ~defence) ? 14 * g : 18 * g;
            if (!(path & pos->colorPieces[Us])) v += g;
        }
    }
    if (besideMask[s] & pos->pieceBitboards[WHITE_PAWN + Us]) v += 20 * (d - 1);
    else if ((info->pawnAttacks[Us] >> s) & 1) v += 12 * (d - 1);

    if (file == 0 || file == 7) {
        if (pos->pieceCount[Them] - pos->pawnCount[Them] == 2 && pos->pieceBitboards[WHITE_KNIGHT + Them])
            v += v / 4;
        else if (hasRookOrQueen(pos, Them))
            v -= v / 4;
    }

    const int mg = 20 * g * c / 256, eg = c * v / 256;
    score += packScore(mg, eg);
    addScore<Us>(info, score);
    info->kingDangerPenalty[Them] = std::max({info->kingDangerPenalty[Them], mg, eg});
}

} // namespace

EVALUATION_HOT void analysePawns(const Position* pos, EvalInfo* info)
{
    const Bitboard white = pos->pieceBitboards[WHITE_PAWN], black = pos->pieceBitboards[BLACK_PAWN];
    info->pawnRearSpan[0] = fillDown(white >> 8);
    info->pawnRearSpan[1] = fillUp(black << 8);
    info->pawnFrontSpan[0] = fillUp(white);
    info->pawnFrontSpan[1] = fillDown(black);
    info->doubledPawns[0] = white & info->pawnRearSpan[0];
    info->doubledPawns[1] = black & info->pawnRearSpan[1];
    info->pawnAttacks[0] = pawnAttacksUp(white);
    info->pawnAttacks[1] = pawnAttacksDown(black);
    const Bitboard attackSpan[2] = {pawnAttacksUp(info->pawnFrontSpan[0]), pawnAttacksDown(info->pawnFrontSpan[1])};

    analyseColor<WHITE>(pos, info, attackSpan);
    analyseColor<BLACK>(pos, info, attackSpan);

    const Bitboard pawns = white | black;
    info->holes[0] = outpostArea[0] & info->pawnFrontSpan[0] & ~info->pawnRearSpan[1] & ~attackSpan[0] & ~pawns;
    info->holes[1] = outpostArea[1] & info->pawnFrontSpan[1] & ~info->pawnRearSpan[0] & ~attackSpan[1] & ~pawns;
}

EVALUATION_HOT void scoreWeakPawns(const Position* pos, EvalInfo* info)
{
    info->score += scoreColor<WHITE>(pos, info) - scoreColor<BLACK>(pos, info);
}

void evaluatePassedPawnWhite(const Position* pos, EvalInfo* info, Square s) { evaluatePassedPawn<WHITE>(pos, info, s); }
void evaluatePassedPawnBlack(const Position* pos, EvalInfo* info, Square s) { evaluatePassedPawn<BLACK>(pos, info, s); }
