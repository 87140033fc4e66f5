#include "search/evaluation_pieces.h"

#include "board/bitboard.h"
#include "board/position.h"
#include "search/evaluation_colour.h"
#include "search/evaluation_tables.h"

namespace {

constexpr PackedScore S(int mg, int eg) { return packScore(mg, eg); }

// Each kind of target counts once per piece.
template <Color Us> [[gnu::always_inline]] inline void scoreTargets(const Position* __restrict pos, EvalInfo* __restrict info, Piece piece, Bitboard targets)
{
    while (targets) {
        const Piece victim = pos->board[getHighestSquare(targets)];
        addScore<Us>(info, attackBonus[piece][victim]);
        targets &= ~pos->pieceBitboards[victim];
    }
}

template <Color Us> [[gnu::always_inline]] inline void countKingAttack(const Position* __restrict pos, EvalInfo* __restrict info, Bitboard attacks, int weight)
{
    constexpr Color Them = 1 - Us;
    if (info->kingAttackEnabled[Them] && (attacks & info->kingZone[Them])) {
        info->kingAttackUnits[Us] += 65536 + weight;
        info->kingRingAttacks[Us] += countSquares(attacks & pieceAttacks[KING][pos->kingSquare[Them]]);
    }
}

// The man standing alone between the slider on s and the enemy king on a line
// of the slider's kind; lineAttacks are the slider's attacks of that kind.
template <Color Us>
[[gnu::always_inline]] inline void scorePin(const Position* __restrict pos, EvalInfo* __restrict info, Piece piece, Square s, Bitboard lineAttacks, bool rookLine,
                     int allowedTypes)
{
    const Square king = pos->kingSquare[1 - Us];
    const Bitboard between = squaresBetween[s][king];
    if (!between) return;
    const bool straight = fileOf(s) == fileOf(king) || rankOf(s) == rankOf(king);
    if (straight != rookLine) return;
    const Bitboard fromKing = rookLine ? getRookAttacks(king, pos->allPieces) : getBishopAttacks(king, pos->allPieces);
    const Bitboard man = lineAttacks & fromKing & between & pos->allPieces;
    if (!man || (man & (man - 1))) return;
    const Square m = getHighestSquare(man);
    const Piece code = pos->board[m];
    if (!((allowedTypes >> pieceType(code)) & 1)) return;
    addScore<Us>(info, pinBonus[piece][code]);
    if (pieceColor(code) == Us && pieceType(code) != PAWN) info->attackMaps[2 + Us] |= squareBit[s];
}

constexpr int ALL_TYPES = 0xFFFF;
constexpr int QUEEN_ROOK_LINE_TYPES = 1 << KNIGHT | 1 << BISHOP;
constexpr int QUEEN_BISHOP_LINE_TYPES = 1 << KING | 1 << ROOK;

template <Color Us> [[gnu::always_inline]] inline bool outpostSquare(const EvalInfo* info, Square s)
{
    const int r = relativeRank<Us>(s);
    return r >= 3 && r <= 5 && !(borderSquares >> s & 1) && !(info->pawnAttackReach[1 - Us] >> s & 1);
}

template <Color Us> [[gnu::always_inline]] inline void scoreHoles(EvalInfo* info, Square s, Bitboard attacks, PackedScore perHole, bool standing)
{
    const Bitboard holes = info->holes[1 - Us];
    if (!holes) return;
    addScore<Us>(info, countSquares(attacks & holes) * perHole);
    if (standing && (holes >> s & 1)) addScore<Us>(info, S(2, 2));
}

template <Color Us> [[gnu::always_inline]] inline void attackedByPawn(EvalInfo* info, Piece piece, Square s)
{
    constexpr Color Them = 1 - Us;
    if (info->pawnAttacks[Them] >> s & 1) {
        addScore<Us>(info, attackBonus[WHITE_PAWN + Them][piece]);
        ++info->threatCount[Them];
    }
}

template <Color Us> [[gnu::always_inline]] inline void evaluateKnight(const Position* __restrict pos, EvalInfo* __restrict info, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_KNIGHT + Us;
    const Bitboard enemyMen = pos->colorPieces[Them];
    const Bitboard enemyPawns = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard undefended = info->undefendedPieces[Them];

    const Bitboard a = pieceAttacks[KNIGHT][s];
    info->attackMaps[4 + Us] |= a;
    addScore<Us>(info, knightMobility[countSquares(a & (info->mobilityArea[Us] | (enemyMen & ~enemyPawns)))]);

    const Bitboard enemyBishops = pos->pieceBitboards[WHITE_BISHOP + Them];
    const Bitboard ownColor = (lightSquares >> s & 1) ? lightSquares : darkSquares;
    if (!pos->pieceBitboards[WHITE_KNIGHT + Them] && enemyBishops && !(enemyBishops & ownColor))
        addScore<Us>(info, S(2, 2));

    if (outpostSquare<Us>(info, s)) {
        if (!(info->pawnAttacks[Us] >> s & 1)) {
            addScore<Us>(info, S(2, 3));
        } else if (a & (undefended | info->kingZone[Them])) {
            addScore<Us>(info, relativeRank<Us>(s) == 4 ? S(11, 13) : S(9, 11));
            if (centerFilesMask >> s & 1) addScore<Us>(info, S(3, 3));
        } else {
            addScore<Us>(info, S(4, 6));
        }
    }
    scoreHoles<Us>(info, s, a, S(2, 2), true);

    const Bitboard majors = getRooksAndQueens(pos, Them);
    scoreTargets<Us>(pos, info, piece,
                     a & (majors | ((enemyPawns | enemyBishops) & undefended)));
    attackedByPawn<Us>(info, piece, s);
    if (a & majors) ++info->threatCount[Us];
    countKingAttack<Us>(pos, info, a, 2);
}

template <Color Us> [[gnu::always_inline]] inline void evaluateBishop(const Position* __restrict pos, EvalInfo* __restrict info, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_BISHOP + Us;
    const Bitboard enemyMen = pos->colorPieces[Them];
    const Bitboard enemyPawns = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard undefended = info->undefendedPieces[Them];

    const Bitboard a = getBishopAttacks(s, pos->allPieces & ~pos->pieceBitboards[WHITE_QUEEN + Us]);
    info->attackMaps[6 + Us] |= a;

    const bool light = lightSquares >> s & 1;
    const int enemyWeight = light ? info->pawnsOnLight[Them] : info->pawnsOnDark[Them];
    const int ownWeight = light ? info->pawnsOnLight[Us] : info->pawnsOnDark[Us];
    addScore<Us>(info, (enemyWeight / 2 - ownWeight) * S(1, 1));
    const Bitboard behind = ranksBehind[Us][s];
    addScore<Us>(info, countSquares(enemyPawns & (light ? lightSquares : darkSquares) & behind & undefended) * S(0, 2));

    addScore<Us>(info, bishopMobility[countSquares(a & (info->mobilityArea[Us] | (enemyMen & ~enemyPawns)))]);

    if (outpostSquare<Us>(info, s) && (info->pawnAttacks[Us] >> s & 1))
        addScore<Us>(info, (a & (info->kingZone[Them] | undefended)) ? S(4, 6) : S(1, 2));
    scoreHoles<Us>(info, s, a, S(2, 2), true);

    const Bitboard majors = getRooksAndQueens(pos, Them);
    scoreTargets<Us>(pos, info, piece,
                     a & (majors | ((enemyPawns | pos->pieceBitboards[WHITE_KNIGHT + Them]) & undefended)));
    attackedByPawn<Us>(info, piece, s);
    if (a & majors) ++info->threatCount[Us];
    countKingAttack<Us>(pos, info, a, 2);
    scorePin<Us>(pos, info, piece, s, a, false, ALL_TYPES);
}

template <Color Us> [[gnu::always_inline]] inline void evaluateRook(const Position* __restrict pos, EvalInfo* __restrict info, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_ROOK + Us;
    const Bitboard enemyPawns = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard undefended = info->undefendedPieces[Them];
    const Bitboard ownMajors = getRooksAndQueens(pos, Us);

    const Bitboard a = getRookAttacks(s, pos->allPieces);
    info->attackMaps[8 + Us] |= a;
    // x-ray through our own rooks and queens (the same set when none is hit)
    const Bitboard through = (a & ownMajors) ? getRookAttacks(s, pos->allPieces & ~ownMajors) : a;
    addScore<Us>(info, rookMobility[countSquares(through & info->mobilityArea[Us])]);

    if (outpostSquare<Us>(info, s) && (info->pawnAttacks[Us] >> s & 1)) {
        const bool strong = (a & undefended & rankMask[rankOf(s)]) || (a & info->kingZone[Them]);
        addScore<Us>(info, strong ? S(4, 6) : S(1, 2));
    }
    scoreHoles<Us>(info, s, a, S(2, 2), true);

    const Bitboard enemyQueens = pos->pieceBitboards[WHITE_QUEEN + Them];
    scoreTargets<Us>(pos, info, piece,
                     a & (enemyQueens | ((pos->pieceBitboards[WHITE_KNIGHT + Them] |
                                          pos->pieceBitboards[WHITE_BISHOP + Them] | enemyPawns) &
                                         undefended)));
    attackedByPawn<Us>(info, piece, s);
    if (a & enemyQueens) ++info->threatCount[Us];

    // open and half-open files
    if (!(pos->pieceBitboards[WHITE_PAWN + Us] & fileMask[fileOf(s)])) {
        const Bitboard file = fileAheadMask[Us][s];
        const Bitboard d = file & info->pawnAttacks[Them] &
                           (enemyPawns | pos->pieceBitboards[WHITE_KNIGHT + Them] | pos->pieceBitboards[WHITE_BISHOP + Them]);
        if (d & enemyPawns) {
            addScore<Us>(info, S(8, 0));
        } else if (d) {
            const Square nearest = Us == WHITE ? getLowestSquare(d) : getHighestSquare(d);
            addScore<Us>(info, (info->pawnAttackReach[Us] >> nearest & 1) ? S(15, 5) : S(10, 0));
        } else {
            addScore<Us>(info, (file & enemyPawns) ? S(10, 10) : S(20, 20));
        }
    }
    // shut in by its own king or pawns
    if ((cornerAreas[Us] >> s & 1) && !(a & centerFilesMask) &&
        countSquares(a & rankMask[rankOf(s)] & ~pos->colorPieces[Us]) <= 1) {
        const Bitboard blockers = pos->pieceBitboards[WHITE_KING + Us] | pos->pieceBitboards[WHITE_PAWN + Us];
        addScore<Us>(info, (rookTrapSquares[s] & blockers) ? -S(48, 48) : -S(12, 12));
    }
    // seventh rank
    if (relativeRank<Us>(s) == 6) {
        const Square enemyKing = pos->kingSquare[Them];
        if ((enemyPawns & relativeRankMask<Us>(6)) || relativeRank<Us>(enemyKing) >= 6) {
            const bool doubled = relativeRank<Us>(enemyKing) == 7 && (a & ownMajors & relativeRankMask<Us>(6));
            addScore<Us>(info, doubled ? S(20, 50) : S(10, 30));
        }
    }
    countKingAttack<Us>(pos, info, through, 3);
    scorePin<Us>(pos, info, piece, s, a, true, ALL_TYPES);
    if (relativeRank<Us>(s) >= 4) ++info->advancedPieceCount[Us];

    // in front of its own passed pawn with an enemy rook behind the pawn
    if (relativeRank<Us>(s) == 7 && pos->pieceCount[Us] - pos->pawnCount[Us] == 2) {
        const Square pawn = Us == WHITE ? s - 8 : s + 8;
        if ((info->passedPawns[Us] >> pawn & 1) &&
            (fileAheadMask[Them][pawn] & pos->pieceBitboards[WHITE_ROOK + Them]) &&
            !(adjacentFilesMask[s] & (pos->pieceBitboards[WHITE_PAWN] | pos->pieceBitboards[BLACK_PAWN])))
            addScore<Us>(info, -S(0, 90));
    }
}

template <Color Us> [[gnu::always_inline]] inline void evaluateQueen(const Position* __restrict pos, EvalInfo* __restrict info, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_QUEEN + Us;
    const Bitboard rookLine = getRookAttacks(s, pos->allPieces);
    const Bitboard bishopLine = getBishopAttacks(s, pos->allPieces);
    const Bitboard a = rookLine | bishopLine;
    info->attackMaps[10 + Us] |= a;
    addScore<Us>(info, queenMobility[countSquares(a & info->mobilityArea[Us])]);

    if (relativeRank<Us>(s) == 6) {
        const Square enemyKing = pos->kingSquare[Them];
        if ((pos->pieceBitboards[WHITE_PAWN + Them] & relativeRankMask<Us>(6)) || relativeRank<Us>(enemyKing) >= 6) {
            const bool doubled = relativeRank<Us>(enemyKing) == 7 &&
                                 (a & pos->pieceBitboards[WHITE_ROOK + Us] & relativeRankMask<Us>(6));
            addScore<Us>(info, doubled ? S(15, 40) : S(5, 25));
        }
    }
    scoreHoles<Us>(info, s, a, S(2, 1), false);
    scoreTargets<Us>(pos, info, piece, a & info->undefendedPieces[Them]);
    attackedByPawn<Us>(info, piece, s);
    countKingAttack<Us>(pos, info, a, 5);
    scorePin<Us>(pos, info, piece, s, rookLine, true, QUEEN_ROOK_LINE_TYPES);
    scorePin<Us>(pos, info, piece, s, bishopLine, false, QUEEN_BISHOP_LINE_TYPES);
    if (relativeRank<Us>(s) >= 4) info->advancedPieceCount[Us] += 2;
}

struct TrapPattern {
    Square bishop;
    Square pawn;
};
// White's patterns; black's are the mirror.
constexpr TrapPattern deepTraps[4] = {{A7, B6}, {B8, C7}, {H7, G6}, {G8, F7}};
constexpr TrapPattern shallowTraps[2] = {{A6, B5}, {H6, G5}};

// Colour c's bishop squares of the patterns (with c1 and f1, shut in by a
// centre pawn): only bishops on them need the full test.
constexpr Bitboard trapSquares(Color c)
{
    const int flip = c == WHITE ? 0 : 56;
    Bitboard set = Bitboard(1) << (C1 ^ flip) | Bitboard(1) << (F1 ^ flip);
    for (const TrapPattern& p : deepTraps) set |= Bitboard(1) << (p.bishop ^ flip);
    for (const TrapPattern& p : shallowTraps) set |= Bitboard(1) << (p.bishop ^ flip);
    return set;
}

template <Color Us> void trappedBishops(const Position* __restrict pos, EvalInfo* __restrict info)
{
    const Bitboard bishops = pos->pieceBitboards[WHITE_BISHOP + Us];
    const Bitboard enemyPawns = pos->pieceBitboards[WHITE_PAWN + 1 - Us];
    const Bitboard ownPawns = pos->pieceBitboards[WHITE_PAWN + Us];
    constexpr int flip = Us == WHITE ? 0 : 56;
    auto on = [](Bitboard set, Square s) { return (set >> (s ^ flip)) & 1; };
    PackedScore penalty = 0;
    for (const TrapPattern& p : deepTraps)
        if (on(bishops, p.bishop) && on(enemyPawns, p.pawn)) {
            penalty += S(125, 125);
            break;
        }
    for (const TrapPattern& p : shallowTraps)
        if (on(bishops, p.bishop) && on(enemyPawns, p.pawn)) {
            penalty += S(62, 62);
            break;
        }
    if ((on(bishops, C1) && on(ownPawns, D2) && on(pos->allPieces, D3)) ||
        (on(bishops, F1) && on(ownPawns, E2) && on(pos->allPieces, E3)))
        penalty += S(50, 50);
    addScore<Us>(info, -penalty);
}

template <Color Us> [[gnu::always_inline]] inline void evaluateColor(const Position* __restrict pos, EvalInfo* __restrict info)
{
    for (Bitboard set = pos->pieceBitboards[WHITE_KNIGHT + Us]; set;) evaluateKnight<Us>(pos, info, popHighestSquare(&set));
    for (Bitboard set = pos->pieceBitboards[WHITE_BISHOP + Us]; set;) evaluateBishop<Us>(pos, info, popHighestSquare(&set));
    for (Bitboard set = pos->pieceBitboards[WHITE_ROOK + Us]; set;) evaluateRook<Us>(pos, info, popHighestSquare(&set));
    for (Bitboard set = pos->pieceBitboards[WHITE_QUEEN + Us]; set;) evaluateQueen<Us>(pos, info, popHighestSquare(&set));
}

} // namespace

// The terms are sums, so visiting by kind gives the same result as visiting
// every man from h8 down.
EVALUATION_HOT void evaluatePieces(const Position* __restrict pos, EvalInfo* __restrict info)
{
    evaluateColor<WHITE>(pos, info);
    evaluateColor<BLACK>(pos, info);
    constexpr Bitboard whiteTraps = trapSquares(WHITE), blackTraps = trapSquares(BLACK);
    if (pos->pieceBitboards[WHITE_BISHOP] & whiteTraps) trappedBishops<WHITE>(pos, info);
    if (pos->pieceBitboards[BLACK_BISHOP] & blackTraps) trappedBishops<BLACK>(pos, info);
}
