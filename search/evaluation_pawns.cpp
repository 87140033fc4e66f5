/*
 * Finds the structural features of the pawns, scores them, and values single passed pawns against
 * the whole position. analysePawns works on whole bitboards and stores its sets in EvalInfo;
 * scoreWeakPawns turns some of them into a score, so it needs them filled first. The passed-pawn
 * functions read those sets too, but also the attack maps, kings and pieces of the current
 * position. Colour-specific work sits in templates on the side, written once in terms of forward
 * and backward. Totals go to info->score, and passers also raise the enemy's kingDangerPenalty.
 */
#include "search/evaluation_pawns.h"

#include <algorithm>

#include "board/bitboard.h"
#include "board/position.h"
#include "search/evaluation_colour.h"
#include "search/evaluation_material.h"
#include "search/evaluation_tables.h"

namespace {

constexpr PackedScore S(int mg, int eg) { return packScore(mg, eg); }

// The penalty tables are indexed by file and stored positive, because scoreColor subtracts them.
// The open variants apply when no pawn of either colour stands ahead on the file.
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
// Indexed by relative rank. The seventh rank needs no value: with no pawn ahead on its file, a
// pawn there is already passed, since no enemy pawn can stand on the last rank to attack it.
constexpr PackedScore candidateBonus[8] = {S(0, 0), S(2, 5), S(2, 5), S(5, 11), S(13, 26), S(32, 64), S(0, 0), S(0, 0)};
// A weak pawn behind the enemy's pawn barrier.
constexpr PackedScore BARRIER_WEAK_PAWN = S(2, 3);

// A pawn blocked by an enemy pawn weighs this many times on its square colour.
constexpr int BLOCKED_PAWN_COLOUR_FACTOR = 2;

// Passed pawns. Both halves are scaled by the enemy's pieces: the base less so
// much per unit of its phase weight, in 256ths.
constexpr int PASSER_SCALE_BASE = 118;
// A minor piece weighs 1, a rook 2 and a queen 4, so the initial set of pieces weighs 12 and the
// scale drops from 118 against a bare king to 82.
constexpr int PASSER_SCALE_PER_ENEMY_PIECE = 3;
constexpr int PASSER_SCALE_DIVISOR = 256;
// The endgame value starts at this much times (rank - 1) squared, plus a base.
constexpr int PASSER_PER_RANK_SQUARED = 10;
constexpr int PASSER_BASE = 10;
// Where the pawn is advanced ("danger" = (rank - 1) (rank - 2) > 0) the danger
// counts per square of enemy king distance to the stop square, and against each
// square of own king distance;
constexpr int PASSER_ENEMY_KING_DISTANCE = 6;
constexpr int PASSER_OWN_KING_DISTANCE = 4;
// with a free stop square it counts by how contested the path is: enemy men or
// attacks on it, undefended; the same, all defended; no enemy control, some squares
// undefended; all defended; and once more when no own man stands on the path.
constexpr int PASSER_PATH_CONTESTED = 6;
constexpr int PASSER_PATH_DEFENDED = 10;
constexpr int PASSER_PATH_FREE = 14;
constexpr int PASSER_PATH_FREE_DEFENDED = 18;
constexpr int PASSER_PATH_CLEAR = 1;
// Per rank above the second: with an own pawn beside it, or defended by one.
constexpr int PASSER_CONNECTED_PER_RANK = 20;
constexpr int PASSER_DEFENDED_PER_RANK = 12;
// A rook pawn gains a quarter against a lone knight and loses it against majors.
constexpr int PASSER_ROOK_FILE_SHARE = 4;
// The opening half: this much times the danger.
constexpr int PASSER_OPENING_PER_DANGER = 20;

// Shifts of one, two and four ranks together cover all seven ranks ahead. The starting squares
// stay in the result, so a caller that wants only the squares beyond must shift first.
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
template <Color Us> constexpr Bitboard attacksFrom(Bitboard x)
{
    return Us == WHITE ? pawnAttacksUp(x) : pawnAttacksDown(x);
}
template <Color Us> constexpr Bitboard fillForward(Bitboard x) { return Us == WHITE ? fillUp(x) : fillDown(x); }
template <Color Us> constexpr Bitboard fillBackward(Bitboard x) { return Us == WHITE ? fillDown(x) : fillUp(x); }

// The pawn fields of one colour that need both colours' spans.
template <Color Us>
[[gnu::always_inline]] inline void analyseColor(const Position* pos, EvalInfo* info, const Bitboard attackSpan[2])
{
    constexpr Color Them = 1 - Us;
    const Bitboard own = pos->pieceBitboards[WHITE_PAWN + Us];
    const Bitboard enemy = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard pawns = own | enemy;
    const Bitboard ownAttacks = info->pawnAttacks[Us], enemyAttacks = info->pawnAttacks[Them];

    // No own pawn ahead, no enemy pawn ahead on the file, and no enemy pawn that could ever attack
    // the pawn's square. Of doubled pawns only the front one can qualify.
    info->passedPawns[Us] = own & ~info->pawnRearSpan[Us] & ~info->pawnFrontSpan[Them] & ~attackSpan[Them];

    const Bitboard besideOwn = sideNeighbours(own);
    const Bitboard safeBeside = besideOwn & ~pawns & ~enemyAttacks;
    // Squares from which one step brings a pawn beside a friend without entering an enemy pawn's
    // attack. With a pawn on d4, a pawn on e2 is not weak if e3 and e4 are free of pawns and not
    // attacked by them.
    const Bitboard stepSquares = backward<Us>(safeBeside);
    const Bitboard doubleStepSquares = stepSquares & relativeRankMask<Us>(2) & ~pawns & ~enemyAttacks;
    info->weakPawns[Us] = own & ~besideOwn & ~attackSpan[Us] & ~stepSquares & ~backward<Us>(doubleStepSquares);

    // The file ahead is free as for a passer, so what keeps these pawns from being passed is an
    // enemy pawn on an adjacent file.
    info->candidatePawns[Us] = own & ~info->passedPawns[Us] & (besideOwn | attackSpan[Us]) & ~info->pawnRearSpan[Us] &
                               ~info->pawnFrontSpan[Them];

    // Advanced pawns rammed by an enemy pawn, defended by a pawn and out of reach of every enemy
    // pawn for good.
    info->fixedPawns[Us] = own & (relativeRankMask<Us>(4) | relativeRankMask<Us>(5)) & backward<Us>(enemy) &
                           ~attackSpan[Them] & ~sideNeighbours(enemy) & ownAttacks;

    // Squares doubly attacked by the enemy's mutually defended pawns that our
    // pawns can never contest, and everything behind them (for us).
    const Bitboard defended = enemy & enemyAttacks;
    // For White, black pawns on d5 and f5, both defended from e6, hit e4 from two sides. If no
    // white pawn can ever attack e4, the barrier is e4, e3, e2 and e1.
    const Bitboard doubly = Them == WHITE ? ((defended & notFileA) << 7) & ((defended & notFileH) << 9)
                                          : ((defended & notFileA) >> 9) & ((defended & notFileH) >> 7);
    info->pawnBarrier[Us] = fillBackward<Us>(doubly & ~attackSpan[Us]);

    // evaluatePassedPawn reads this flag for the defender: a king escort is not taken as decisive
    // while the other side has pawn chances of its own.
    info->pawnChances[Us] = (info->passedPawns[Us] | info->candidatePawns[Us] | info->fixedPawns[Us]) != 0;

    const Bitboard stepOk = ~enemyAttacks | ownAttacks;
    const Bitboard single = forward<Us>(own) & ~pawns & stepOk;
    // The square passed over must not be attacked even if it is defended, because the enemy pawn
    // could capture en passant there. The arrival square may be attacked when an own pawn defends
    // it.
    const Bitboard firstStep = forward<Us>(own & relativeRankMask<Us>(1)) & ~pawns & ~enemyAttacks;
    const Bitboard twice = forward<Us>(firstStep) & ~pawns & stepOk;
    // Squares our pawns attack now or after one move. The piece evaluation uses this to rule out
    // enemy outposts, so a missing step here would credit outposts that a pawn can challenge at
    // once.
    info->pawnAttackReach[Us] = attacksFrom<Us>(own | single | twice);

    int light = 0, dark = 0;
    const Bitboard blocked = own & backward<Us>(enemy);
    for (Bitboard set = own; set;) {
        const Square s = popHighestSquare(&set);
        // A pawn facing an enemy pawn directly cannot leave its square colour for now, hence the
        // larger weight. The bishop terms read these sums.
        const int weight = pawnSquareWeight[s] * (((blocked >> s) & 1) ? BLOCKED_PAWN_COLOUR_FACTOR : 1);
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
        // The front span of the enemy covers every square his pawns have still to cross, and
        // doubledPawns marks a pawn with a friend ahead, so either one closes the file.
        const bool open = !((info->pawnFrontSpan[Them] | info->doubledPawns[Us]) >> s & 1);
        // A friend on an adjacent file makes the weak pawn backward; without one it is isolated.
        if (adjacentFilesMask[s] & own) score -= open ? backwardOpenPenalty[file] : backwardPenalty[file];
        else score -= open ? isolatedOpenPenalty[file] : isolatedPenalty[file];
        if ((info->pawnBarrier[Us] >> s) & 1) score -= BARRIER_WEAK_PAWN;
    }
    for (Bitboard set = info->candidatePawns[Us]; set;) {
        const Square s = popHighestSquare(&set);
        const int supporters = countSquares(own & adjacentFilesBehindMask[Us][s]);
        const int sentries = countSquares(enemy & adjacentFilesAheadMask[Us][s]);
        // Attacks of an enemy pawn placed on s point back at exactly the squares from which our
        // pawns defend s; the next line uses the same reversal for attackers.
        const int defenders = countSquares(own & pieceAttacks[WHITE_PAWN + Them][s]);
        const int attackers = countSquares(enemy & pieceAttacks[WHITE_PAWN + Us][s]);
        if (supporters >= sentries && defenders >= attackers) score += candidateBonus[relativeRank<Us>(s)];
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
        // Away from the rook files the king must be on the sixth or seventh rank, ahead of the
        // pawn and at most one file aside.
        if (kingRank != 5 && kingRank != 6) return false;
        if (kingRank <= pawnRank || fileDistance[king][pawn] > 1) return false;
    } else {
        // With a rook pawn the king must control the corner from the neighbouring file; on the
        // pawn's own file it would block it.
        if (kingRank != 6 && kingRank != 7) return false;
        if (fileDistance[king][pawn] != 1) return false;
    }
    if (squareDistance[king][pawn] > 2) return false;
    // With a white king on f7 and a pawn on e5, Black to move with a king next to the pawn may
    // take it, so the escort fails.
    if (pos->activeColor != Us && squareDistance[king][pawn] != 1 && squareDistance[pos->kingSquare[1 - Us]][pawn] <= 1)
        return false;
    return true;
}

template <Color Us> void evaluatePassedPawn(const Position* pos, EvalInfo* info, Square s)
{
    constexpr Color Them = 1 - Us;
    const int rank = relativeRank<Us>(s);
    const int file = fileOf(s);
    const Square ownKing = pos->kingSquare[Us], enemyKing = pos->kingSquare[Them];
    const Square stop = Us == WHITE ? s + 8 : s - 8;
    const Bitboard path = fileAheadMask[Us][s];
    const int scale = PASSER_SCALE_BASE - PASSER_SCALE_PER_ENEMY_PIECE * phaseWeightOfColor(pos, Them);
    PackedScore score = 0;

    bool unstoppable = false;
    if (countNonPawnPieces(pos, Them) == 1) {
        // When the enemy is to move, the square is measured as if the pawn stood one rank further
        // back, which gives his king the extra tempo.
        const Square squareBase = pos->activeColor == Us ? s : (Us == WHITE ? s - 8 : s + 8);
        const Square promotion = Us == WHITE ? makeSquare(file, 7) : makeSquare(file, 0);
        if (!((squareOfPawn[Us][squareBase] >> enemyKing) & 1) && !(path & pos->colorPieces[Us])) {
            unstoppable = true;
        } else if (squareDistance[ownKing][s] == 1) {
            // The king next to the pawn must also touch the promotion square, and must not stand
            // in front of its own rook pawn.
            unstoppable = squareDistance[ownKing][promotion] <= 1 &&
                          !(fileOf(ownKing) == file && (file == 0 || file == 7));
        } else if (!info->pawnChances[Them] && kingEscorts<Us>(pos, ownKing, s)) {
            unstoppable = true;
        }
        if (unstoppable) score += packScore(0, passedPawnRankBonus[rank]);
    }

    // This gives 0, 0, 2, 6, 12 and 20 from the second to the seventh rank.
    const int danger = (rank - 1) * (rank - 2);
    int value = PASSER_PER_RANK_SQUARED * (rank - 1) * (rank - 1) + PASSER_BASE;
    if (danger > 0 && !unstoppable) {
        // On the sixth rank, with the enemy king four squares from the stop square and ours two,
        // this adds 6*12*4 - 4*12*2 = 192 to a base of 170.
        value += PASSER_ENEMY_KING_DISTANCE * danger * squareDistance[enemyKing][stop] -
                 PASSER_OWN_KING_DISTANCE * danger * squareDistance[ownKing][stop];
        if (pos->board[stop] == NO_PIECE) {
            const Bitboard enemyMen = pos->colorPieces[Them];
            // Both attack maps must be complete before this point. King attacks are merged in
            // separately, here and for the defence.
            Bitboard hit = path & (pieceAttacks[KING][enemyKing] | info->attackMaps[Them]);
            if ((info->attackMaps[Them] >> s) & 1) {
                // An enemy rook or queen behind the pawn bears on the whole path once the pawn
                // advances, though the pawn now hides it. The attack test above avoids the lookup
                // when nothing hits the pawn.
                const Bitboard behind = getRookAttacks(s, pos->allPieces) & fileAheadMask[Them][s];
                if (behind & getRooksAndQueens(pos, Them)) hit = path;
            }
            const Bitboard defence = info->attackMaps[Us] | pieceAttacks[KING][ownKing];
            // At danger 12 the four cases add 72, 120, 168 or 216. Only squares that are hit or
            // occupied need defending in the first two; in the others the whole path does.
            if ((path & enemyMen) || hit)
                value += (((path & enemyMen) | hit) & ~defence) ? PASSER_PATH_CONTESTED * danger
                                                                : PASSER_PATH_DEFENDED * danger;
            else value += (path & ~defence) ? PASSER_PATH_FREE * danger : PASSER_PATH_FREE_DEFENDED * danger;
            if (!(path & pos->colorPieces[Us])) value += PASSER_PATH_CLEAR * danger;
        }
    }
    if (besideMask[s] & pos->pieceBitboards[WHITE_PAWN + Us]) value += PASSER_CONNECTED_PER_RANK * (rank - 1);
    else if ((info->pawnAttacks[Us] >> s) & 1) value += PASSER_DEFENDED_PER_RANK * (rank - 1);

    if (file == 0 || file == 7) {
        // The piece count includes the king, so 2 together with a knight means a lone knight.
        if (countNonPawnPieces(pos, Them) == 2 && pos->pieceBitboards[WHITE_KNIGHT + Them])
            value += value / PASSER_ROOK_FILE_SHARE;
        else if (hasRookOrQueen(pos, Them)) value -= value / PASSER_ROOK_FILE_SHARE;
    }

    // On the sixth rank against a full set of pieces this is 20*12*82/256 = 76.
    const int mg = PASSER_OPENING_PER_DANGER * danger * scale / PASSER_SCALE_DIVISOR;
    const int eg = scale * value / PASSER_SCALE_DIVISOR;
    score += packScore(mg, eg);
    addScore<Us>(info, score);
    // A running maximum, so the most dangerous passer counts and the order of the pawns does not
    // matter. The unstoppable bonus stays out of it.
    info->kingDangerPenalty[Them] = std::max({info->kingDangerPenalty[Them], mg, eg});
}

}  // namespace

// Spans and attacks of both colours must be complete before analyseColor runs, since each side
// reads the other's. Rear spans leave out the pawn's own square, front spans include it; otherwise
// every pawn would count as doubled.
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
    // holes[c] lies in c's own camp: squares ahead of a pawn of c that no pawn of c can ever
    // guard. The opponent's pieces score for attacking or occupying them.
    info->holes[0] = outpostArea[0] & info->pawnFrontSpan[0] & ~info->pawnRearSpan[1] & ~attackSpan[0] & ~pawns;
    info->holes[1] = outpostArea[1] & info->pawnFrontSpan[1] & ~info->pawnRearSpan[0] & ~attackSpan[1] & ~pawns;
}

EVALUATION_HOT void scoreWeakPawns(const Position* pos, EvalInfo* info)
{
    // Each side is scored from its own view, so the difference is positive when White's structure
    // is better.
    info->score += scoreColor<WHITE>(pos, info) - scoreColor<BLACK>(pos, info);
}

// Plain entry points for other files, as the template is local to this one.
void evaluatePassedPawnWhite(const Position* pos, EvalInfo* info, Square s) { evaluatePassedPawn<WHITE>(pos, info, s); }
void evaluatePassedPawnBlack(const Position* pos, EvalInfo* info, Square s) { evaluatePassedPawn<BLACK>(pos, info, s); }
