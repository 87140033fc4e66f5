#include "search/evaluation_pieces.h"

#include "board/bitboard.h"
#include "board/position.h"
#include "search/evaluation_colour.h"
#include "search/evaluation_tables.h"

namespace {

constexpr PackedScore S(int mg, int eg) { return packScore(mg, eg); }

// Holes of the enemy camp: per hole a piece attacks (the queen less), and for standing on one.
constexpr PackedScore PER_HOLE_ATTACKED = S(2, 2);
constexpr PackedScore QUEEN_PER_HOLE_ATTACKED = S(2, 1);
constexpr PackedScore ON_HOLE = S(2, 2);
// Outposts (relative ranks 4 to 6, off the border, out of reach of enemy pawns).
constexpr int OUTPOST_LOWEST_RANK = 3;
constexpr int OUTPOST_HIGHEST_RANK = 5;
// A knight there without pawn support; with it, hitting an undefended man or the
// king zone (on the fifth rank more), plus a centre-file extra; with support only.
constexpr PackedScore KNIGHT_OUTPOST_UNSUPPORTED = S(2, 3);
constexpr PackedScore KNIGHT_OUTPOST_ACTIVE_FIFTH = S(11, 13);
constexpr PackedScore KNIGHT_OUTPOST_ACTIVE = S(9, 11);
constexpr PackedScore KNIGHT_OUTPOST_CENTRE = S(3, 3);
constexpr PackedScore KNIGHT_OUTPOST_SUPPORTED = S(4, 6);
// A bishop or rook on a supported outpost, active or not.
constexpr PackedScore OUTPOST_ACTIVE = S(4, 6);
constexpr PackedScore OUTPOST_SUPPORTED = S(1, 2);
// A knight against bishops that cannot reach its squares (and no enemy knight).
constexpr PackedScore KNIGHT_SAFE_FROM_BISHOPS = S(2, 2);
// Bishop: per unit of half the enemy's pawn weight on its colour less its own pawns' weight;
// per undefended enemy pawn on its colour behind it.
constexpr PackedScore BISHOP_PER_PAWN_WEIGHT = S(1, 1);
constexpr PackedScore BISHOP_PER_PAWN_BEHIND = S(0, 2);
// Rook on a file without own pawns: an enemy pawn defended by a pawn blocks it; a
// defended minor piece blocks it (less when our pawns can reach that piece);
// half-open behind enemy pawns, fully open.
constexpr PackedScore ROOK_FILE_PAWN_BLOCKED = S(8, 0);
constexpr PackedScore ROOK_FILE_PIECE_CONTESTED = S(15, 5);
constexpr PackedScore ROOK_FILE_PIECE_BLOCKED = S(10, 0);
constexpr PackedScore ROOK_HALF_OPEN_FILE = S(10, 10);
constexpr PackedScore ROOK_OPEN_FILE = S(20, 20);
// A rook shut in by its own king or pawns, and by other men.
constexpr PackedScore ROOK_TRAPPED_BY_KING_OR_PAWN = S(48, 48);
constexpr PackedScore ROOK_TRAPPED = S(12, 12);
// Rook and queen on the seventh against pawns there or a king on the last two ranks:
// doubled against a king on the last rank, and alone.
constexpr PackedScore ROOK_SEVENTH_DOUBLED = S(20, 50);
constexpr PackedScore ROOK_SEVENTH = S(10, 30);
constexpr PackedScore QUEEN_SEVENTH_DOUBLED = S(15, 40);
constexpr PackedScore QUEEN_SEVENTH = S(5, 25);
// A lone rook in front of its passed pawn with an enemy rook behind the pawn.
constexpr PackedScore ROOK_IN_FRONT_OF_PASSER = S(0, 90);
// Trapped bishops, by pattern group.
constexpr PackedScore BISHOP_TRAPPED_DEEP = S(125, 125);
constexpr PackedScore BISHOP_TRAPPED_SHALLOW = S(62, 62);
constexpr PackedScore BISHOP_SHUT_IN = S(50, 50);
// Counting an attack on the enemy king zone: one attacker unit plus the piece's weight.
constexpr std::int32_t KING_ATTACKER_UNIT = 65536;
constexpr int KNIGHT_ATTACK_WEIGHT = 2;
constexpr int BISHOP_ATTACK_WEIGHT = 2;
constexpr int ROOK_ATTACK_WEIGHT = 3;
constexpr int QUEEN_ATTACK_WEIGHT = 5;
// What a rook and a queen on the enemy half add to the advanced men.
constexpr int ROOK_ADVANCED_COUNT = 1;
constexpr int QUEEN_ADVANCED_COUNT = 2;

// What every piece of one colour reads: worked out once per colour, not per piece.
struct ColourTerms {
    Bitboard minorMobilityArea;  // the mobility area and the enemy's pieces
    Bitboard outposts;           // outpost squares out of reach of enemy pawns
    Bitboard kingZone;           // the enemy king zone
    Bitboard kingAttackZone;     // the same, empty while his king is not attacked
    Bitboard kingRing;           // the enemy king's neighbours
    Bitboard kingRookLines;      // the enemy king's lines on an empty board
    Bitboard kingBishopLines;
    Bitboard knightSafeSquares;  // squares no enemy bishop can reach (none while he has knights)
    Bitboard weakPawns[2];       // enemy pawns that no pawn defends, on dark and light squares
    PackedScore pawnWeight[2];   // a bishop's pawn-weight term on dark and light squares
};

// The outpost ranks, off the border.
template <Color Us> constexpr Bitboard outpostRanks()
{
    Bitboard ranks = 0;
    for (int r = OUTPOST_LOWEST_RANK; r <= OUTPOST_HIGHEST_RANK; ++r)
        ranks |= Bitboard(0xFF) << (8 * (Us == WHITE ? r : 7 - r));
    return ranks & ~borderSquares;
}

// The lowest square, taken out of a set that is not empty: popLowestSquare
// without its empty test, which the compiler keeps even inside these loops.
[[gnu::always_inline]] inline Square nextSquare(Bitboard* set)
{
    const Square s = lowestSquare(*set);
    *set &= *set - 1;
    return s;
}

// The terms every kind reads; the kind-specific ones are filled only when that kind is on the board.
template <Color Us>
[[gnu::always_inline]] inline void commonTerms(const Position* __restrict pos, const EvalInfo* __restrict info,
                                               ColourTerms* t)
{
    constexpr Color Them = 1 - Us;
    const Square enemyKing = pos->kingSquare[Them];
    constexpr Bitboard outpostArea = outpostRanks<Us>();
    t->outposts = outpostArea & ~info->pawnAttackReach[Them];
    t->kingZone = info->kingZone[Them];
    t->kingAttackZone = info->kingAttackEnabled[Them] ? t->kingZone : 0;
    t->kingRing = pieceAttacks[KING][enemyKing];
    t->kingRookLines = pieceAttacks[ROOK][enemyKing];
    t->kingBishopLines = pieceAttacks[BISHOP][enemyKing];
}

template <Color Us> [[gnu::always_inline]] inline void knightTerms(const Position* __restrict pos, ColourTerms* t)
{
    constexpr Color Them = 1 - Us;
    const Bitboard enemyBishops = pos->pieceBitboards[WHITE_BISHOP + Them];
    t->knightSafeSquares = 0;
    if (!pos->pieceBitboards[WHITE_KNIGHT + Them] && enemyBishops)
        t->knightSafeSquares = ((enemyBishops & lightSquares) ? 0 : lightSquares) |
                               ((enemyBishops & darkSquares) ? 0 : darkSquares);
}

template <Color Us>
[[gnu::always_inline]] inline void bishopTerms(const Position* __restrict pos, const EvalInfo* __restrict info,
                                               ColourTerms* t)
{
    constexpr Color Them = 1 - Us;
    const Bitboard weakPawns = pos->pieceBitboards[WHITE_PAWN + Them] & info->undefendedPieces[Them];
    t->weakPawns[0] = weakPawns & darkSquares;
    t->weakPawns[1] = weakPawns & lightSquares;
    t->pawnWeight[0] = (info->pawnsOnDark[Them] / 2 - info->pawnsOnDark[Us]) * BISHOP_PER_PAWN_WEIGHT;
    t->pawnWeight[1] = (info->pawnsOnLight[Them] / 2 - info->pawnsOnLight[Us]) * BISHOP_PER_PAWN_WEIGHT;
}

// Each kind of target counts once per piece.
template <Color Us>
[[gnu::always_inline]] inline void scoreTargets(const Position* __restrict pos, EvalInfo* __restrict info, Piece piece,
                                                Bitboard targets)
{
    while (targets) {
        const Piece victim = pos->board[lowestSquare(targets)];
        addScore<Us>(info, attackBonus[piece][victim]);
        targets &= ~pos->pieceBitboards[victim];
    }
}

template <Color Us>
[[gnu::always_inline]] inline void countKingAttack(EvalInfo* __restrict info, const ColourTerms& t, Bitboard attacks,
                                                   int weight)
{
    if (attacks & t.kingAttackZone) {
        info->kingAttackUnits[Us] += KING_ATTACKER_UNIT + weight;
        info->kingRingAttacks[Us] += countSquares(attacks & t.kingRing);
    }
}

// The man standing alone between the slider on s and the enemy king on a line
// of the slider's kind; lineAttacks are the slider's attacks of that kind.
template <Color Us>
[[gnu::always_inline]] inline void scorePin(const Position* __restrict pos, EvalInfo* __restrict info,
                                            const ColourTerms& t, Piece piece, Square s, Bitboard lineAttacks,
                                            bool rookLine, int allowedTypes)
{
    if (!((rookLine ? t.kingRookLines : t.kingBishopLines) >> s & 1)) return;
    const Square king = pos->kingSquare[1 - Us];
    const Bitboard between = squaresBetween[s][king];
    if (!between) return;
    const Bitboard fromKing = rookLine ? getRookAttacks(king, pos->allPieces) : getBishopAttacks(king, pos->allPieces);
    const Bitboard man = lineAttacks & fromKing & between & pos->allPieces;
    if (!man || (man & (man - 1))) return;
    const Square m = getHighestSquare(man);
    const Piece code = pos->board[m];
    if (!((allowedTypes >> pieceType(code)) & 1)) return;
    addScore<Us>(info, pinBonus[piece][code]);
    if (pieceColor(code) == Us && pieceType(code) != PAWN) info->attackMaps[ATTACKS_DISCOVERED + Us] |= squareBit[s];
}

constexpr int ALL_TYPES = 0xFFFF;
constexpr int QUEEN_ROOK_LINE_TYPES = 1 << KNIGHT | 1 << BISHOP;
constexpr int QUEEN_BISHOP_LINE_TYPES = 1 << KING | 1 << ROOK;

template <Color Us>
[[gnu::always_inline]] inline void scoreHoles(EvalInfo* info, Square s, Bitboard attacks, PackedScore perHole,
                                              bool standing)
{
    const Bitboard holes = info->holes[1 - Us];
    if (!holes) return;
    addScore<Us>(info, countSquares(attacks & holes) * perHole);
    if (standing && (holes >> s & 1)) addScore<Us>(info, ON_HOLE);
}

// Our pieces that enemy pawns attack, all kinds at once.
template <Color Us>
[[gnu::always_inline]] inline void attackedByPawns(const Position* __restrict pos, EvalInfo* __restrict info)
{
    constexpr Color Them = 1 - Us;
    const Bitboard hit = info->pawnAttacks[Them];
    if (!(hit & (pos->colorPieces[Us] & ~pos->pieceBitboards[WHITE_PAWN + Us]))) return;
    constexpr Piece pieces[4] = {WHITE_KNIGHT + Us, WHITE_BISHOP + Us, WHITE_ROOK + Us, WHITE_QUEEN + Us};
    for (const Piece piece : pieces) {
        const int n = countSquares(pos->pieceBitboards[piece] & hit);
        addScore<Us>(info, n * attackBonus[WHITE_PAWN + Them][piece]);
        info->threatCount[Them] += n;
    }
}

template <Color Us>
[[gnu::always_inline]] inline void evaluateKnight(const Position* __restrict pos, EvalInfo* __restrict info,
                                                  const ColourTerms& t, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_KNIGHT + Us;
    const Bitboard enemyPawns = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard undefended = info->undefendedPieces[Them];

    const Bitboard attacks = pieceAttacks[KNIGHT][s];
    info->attackMaps[ATTACKS_KNIGHT + Us] |= attacks;
    addScore<Us>(info, knightMobility[countSquares(attacks & t.minorMobilityArea)]);

    addScore<Us>(info, PackedScore(t.knightSafeSquares >> s & 1) * KNIGHT_SAFE_FROM_BISHOPS);

    if (t.outposts >> s & 1) {
        if (!(info->pawnAttacks[Us] >> s & 1)) {
            addScore<Us>(info, KNIGHT_OUTPOST_UNSUPPORTED);
        } else if (attacks & (undefended | t.kingZone)) {
            addScore<Us>(info, relativeRank<Us>(s) == 4 ? KNIGHT_OUTPOST_ACTIVE_FIFTH : KNIGHT_OUTPOST_ACTIVE);
            if (centerFilesMask >> s & 1) addScore<Us>(info, KNIGHT_OUTPOST_CENTRE);
        } else {
            addScore<Us>(info, KNIGHT_OUTPOST_SUPPORTED);
        }
    }
    scoreHoles<Us>(info, s, attacks, PER_HOLE_ATTACKED, true);

    const Bitboard majors = getRooksAndQueens(pos, Them);
    scoreTargets<Us>(pos, info, piece,
                     attacks & (majors | ((enemyPawns | pos->pieceBitboards[WHITE_BISHOP + Them]) & undefended)));
    if (attacks & majors) ++info->threatCount[Us];
    countKingAttack<Us>(info, t, attacks, KNIGHT_ATTACK_WEIGHT);
}

template <Color Us>
[[gnu::always_inline]] inline void evaluateBishop(const Position* __restrict pos, EvalInfo* __restrict info,
                                                  const ColourTerms& t, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_BISHOP + Us;
    const Bitboard enemyPawns = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard undefended = info->undefendedPieces[Them];

    const Bitboard attacks = getBishopAttacks(s, pos->allPieces & ~pos->pieceBitboards[WHITE_QUEEN + Us]);
    info->attackMaps[ATTACKS_BISHOP + Us] |= attacks;

    const int light = int(lightSquares >> s & 1);
    addScore<Us>(info, t.pawnWeight[light]);
    addScore<Us>(info, countSquares(t.weakPawns[light] & ranksBehind[Us][s]) * BISHOP_PER_PAWN_BEHIND);

    addScore<Us>(info, bishopMobility[countSquares(attacks & t.minorMobilityArea)]);

    if ((t.outposts & info->pawnAttacks[Us]) >> s & 1)
        addScore<Us>(info, (attacks & (t.kingZone | undefended)) ? OUTPOST_ACTIVE : OUTPOST_SUPPORTED);
    scoreHoles<Us>(info, s, attacks, PER_HOLE_ATTACKED, true);

    const Bitboard majors = getRooksAndQueens(pos, Them);
    scoreTargets<Us>(pos, info, piece,
                     attacks & (majors | ((enemyPawns | pos->pieceBitboards[WHITE_KNIGHT + Them]) & undefended)));
    if (attacks & majors) ++info->threatCount[Us];
    countKingAttack<Us>(info, t, attacks, BISHOP_ATTACK_WEIGHT);
    scorePin<Us>(pos, info, t, piece, s, attacks, false, ALL_TYPES);
}

template <Color Us>
[[gnu::always_inline]] inline void evaluateRook(const Position* __restrict pos, EvalInfo* __restrict info,
                                                const ColourTerms& t, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_ROOK + Us;
    const Bitboard enemyPawns = pos->pieceBitboards[WHITE_PAWN + Them];
    const Bitboard undefended = info->undefendedPieces[Them];
    const Bitboard ownMajors = getRooksAndQueens(pos, Us);

    const Bitboard attacks = getRookAttacks(s, pos->allPieces);
    info->attackMaps[ATTACKS_ROOK + Us] |= attacks;
    // x-ray through our own rooks and queens (the same set when none is hit)
    const Bitboard through = (attacks & ownMajors) ? getRookAttacks(s, pos->allPieces & ~ownMajors) : attacks;
    addScore<Us>(info, rookMobility[countSquares(through & info->mobilityArea[Us])]);

    if ((t.outposts & info->pawnAttacks[Us]) >> s & 1) {
        const bool strong = (attacks & undefended & rankMask[rankOf(s)]) || (attacks & t.kingZone);
        addScore<Us>(info, strong ? OUTPOST_ACTIVE : OUTPOST_SUPPORTED);
    }
    scoreHoles<Us>(info, s, attacks, PER_HOLE_ATTACKED, true);

    const Bitboard enemyQueens = pos->pieceBitboards[WHITE_QUEEN + Them];
    scoreTargets<Us>(pos, info, piece,
                     attacks & (enemyQueens | ((pos->pieceBitboards[WHITE_KNIGHT + Them] |
                                                pos->pieceBitboards[WHITE_BISHOP + Them] | enemyPawns) &
                                               undefended)));
    if (attacks & enemyQueens) ++info->threatCount[Us];

    // open and half-open files
    if (!(pos->pieceBitboards[WHITE_PAWN + Us] & fileMask[fileOf(s)])) {
        const Bitboard file = fileAheadMask[Us][s];
        const Bitboard fileBlockers = file & info->pawnAttacks[Them] &
                                      (enemyPawns | pos->pieceBitboards[WHITE_KNIGHT + Them] |
                                       pos->pieceBitboards[WHITE_BISHOP + Them]);
        if (fileBlockers & enemyPawns) {
            addScore<Us>(info, ROOK_FILE_PAWN_BLOCKED);
        } else if (fileBlockers) {
            const Square nearest = Us == WHITE ? lowestSquare(fileBlockers) : getHighestSquare(fileBlockers);
            addScore<Us>(info, (info->pawnAttackReach[Us] >> nearest & 1) ? ROOK_FILE_PIECE_CONTESTED
                                                                          : ROOK_FILE_PIECE_BLOCKED);
        } else {
            addScore<Us>(info, (file & enemyPawns) ? ROOK_HALF_OPEN_FILE : ROOK_OPEN_FILE);
        }
    }
    // shut in by its own king or pawns
    if ((cornerAreas[Us] >> s & 1) && !(attacks & centerFilesMask) &&
        countSquares(attacks & rankMask[rankOf(s)] & ~pos->colorPieces[Us]) <= 1) {
        const Bitboard blockers = pos->pieceBitboards[WHITE_KING + Us] | pos->pieceBitboards[WHITE_PAWN + Us];
        addScore<Us>(info, (rookTrapSquares[s] & blockers) ? -ROOK_TRAPPED_BY_KING_OR_PAWN : -ROOK_TRAPPED);
    }
    // seventh rank
    if (relativeRank<Us>(s) == 6) {
        const Square enemyKing = pos->kingSquare[Them];
        if ((enemyPawns & relativeRankMask<Us>(6)) || relativeRank<Us>(enemyKing) >= 6) {
            const bool doubled = relativeRank<Us>(enemyKing) == 7 && (attacks & ownMajors & relativeRankMask<Us>(6));
            addScore<Us>(info, doubled ? ROOK_SEVENTH_DOUBLED : ROOK_SEVENTH);
        }
    }
    countKingAttack<Us>(info, t, through, ROOK_ATTACK_WEIGHT);
    scorePin<Us>(pos, info, t, piece, s, attacks, true, ALL_TYPES);
}

// A lone rook on the last rank in front of its own passed pawn with an enemy rook behind the pawn.
template <Color Us> void rookInFrontOfPasser(const Position* __restrict pos, EvalInfo* __restrict info, Square s)
{
    constexpr Color Them = 1 - Us;
    const Square pawn = Us == WHITE ? s - 8 : s + 8;
    if ((info->passedPawns[Us] >> pawn & 1) && (fileAheadMask[Them][pawn] & pos->pieceBitboards[WHITE_ROOK + Them]) &&
        !(adjacentFilesMask[s] & (pos->pieceBitboards[WHITE_PAWN] | pos->pieceBitboards[BLACK_PAWN])))
        addScore<Us>(info, -ROOK_IN_FRONT_OF_PASSER);
}

template <Color Us>
[[gnu::always_inline]] inline void evaluateQueen(const Position* __restrict pos, EvalInfo* __restrict info,
                                                 const ColourTerms& t, Square s)
{
    constexpr Color Them = 1 - Us;
    constexpr Piece piece = WHITE_QUEEN + Us;
    const Bitboard rookLine = getRookAttacks(s, pos->allPieces);
    const Bitboard bishopLine = getBishopAttacks(s, pos->allPieces);
    const Bitboard attacks = rookLine | bishopLine;
    info->attackMaps[ATTACKS_QUEEN + Us] |= attacks;
    addScore<Us>(info, queenMobility[countSquares(attacks & info->mobilityArea[Us])]);

    if (relativeRank<Us>(s) == 6) {
        const Square enemyKing = pos->kingSquare[Them];
        if ((pos->pieceBitboards[WHITE_PAWN + Them] & relativeRankMask<Us>(6)) || relativeRank<Us>(enemyKing) >= 6) {
            const bool doubled = relativeRank<Us>(enemyKing) == 7 &&
                                 (attacks & pos->pieceBitboards[WHITE_ROOK + Us] & relativeRankMask<Us>(6));
            addScore<Us>(info, doubled ? QUEEN_SEVENTH_DOUBLED : QUEEN_SEVENTH);
        }
    }
    scoreHoles<Us>(info, s, attacks, QUEEN_PER_HOLE_ATTACKED, false);
    scoreTargets<Us>(pos, info, piece, attacks & info->undefendedPieces[Them]);
    countKingAttack<Us>(info, t, attacks, QUEEN_ATTACK_WEIGHT);
    scorePin<Us>(pos, info, t, piece, s, rookLine, true, QUEEN_ROOK_LINE_TYPES);
    scorePin<Us>(pos, info, t, piece, s, bishopLine, false, QUEEN_BISHOP_LINE_TYPES);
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
            penalty += BISHOP_TRAPPED_DEEP;
            break;
        }
    for (const TrapPattern& p : shallowTraps)
        if (on(bishops, p.bishop) && on(enemyPawns, p.pawn)) {
            penalty += BISHOP_TRAPPED_SHALLOW;
            break;
        }
    if ((on(bishops, C1) && on(ownPawns, D2) && on(pos->allPieces, D3)) ||
        (on(bishops, F1) && on(ownPawns, E2) && on(pos->allPieces, E3)))
        penalty += BISHOP_SHUT_IN;
    addScore<Us>(info, -penalty);
}

template <Color Us>
[[gnu::always_inline]] inline void evaluateColor(const Position* __restrict pos, EvalInfo* __restrict info)
{
    const Bitboard knights = pos->pieceBitboards[WHITE_KNIGHT + Us], bishops = pos->pieceBitboards[WHITE_BISHOP + Us];
    const Bitboard rooks = pos->pieceBitboards[WHITE_ROOK + Us], queens = pos->pieceBitboards[WHITE_QUEEN + Us];
    if (!(knights | bishops | rooks | queens)) return;
    constexpr Color Them = 1 - Us;
    ColourTerms t;
    commonTerms<Us>(pos, info, &t);
    if (knights | bishops)
        t.minorMobilityArea = info->mobilityArea[Us] |
                              (pos->colorPieces[Them] & ~pos->pieceBitboards[WHITE_PAWN + Them]);
    if (knights) {
        knightTerms<Us>(pos, &t);
        for (Bitboard set = knights; set;) evaluateKnight<Us>(pos, info, t, nextSquare(&set));
    }
    if (bishops) {
        bishopTerms<Us>(pos, info, &t);
        for (Bitboard set = bishops; set;) evaluateBishop<Us>(pos, info, t, nextSquare(&set));
    }
    for (Bitboard set = rooks; set;) evaluateRook<Us>(pos, info, t, nextSquare(&set));
    for (Bitboard set = queens; set;) evaluateQueen<Us>(pos, info, t, nextSquare(&set));
    attackedByPawns<Us>(pos, info);
    // king and rook only: there is at most one rook
    if ((rooks & relativeRankMask<Us>(7)) && countNonPawnPieces(pos, Us) == 2)
        rookInFrontOfPasser<Us>(pos, info, lowestSquare(rooks));
    // rooks and queens on the enemy half
    constexpr Bitboard enemyHalf = Us == WHITE ? 0xFFFFFFFF00000000ULL : 0x00000000FFFFFFFFULL;
    info->advancedPieceCount[Us] += ROOK_ADVANCED_COUNT * countSquares(rooks & enemyHalf) +
                                    QUEEN_ADVANCED_COUNT * countSquares(queens & enemyHalf);
}

}  // namespace

// The terms are sums, so visiting by kind, in any order, gives the same result
// as visiting every man from h8 down.
EVALUATION_HOT void evaluatePieces(const Position* __restrict pos, EvalInfo* __restrict info)
{
    evaluateColor<WHITE>(pos, info);
    evaluateColor<BLACK>(pos, info);
    constexpr Bitboard whiteTraps = trapSquares(WHITE), blackTraps = trapSquares(BLACK);
    if (pos->pieceBitboards[WHITE_BISHOP] & whiteTraps) trappedBishops<WHITE>(pos, info);
    if (pos->pieceBitboards[BLACK_BISHOP] & blackTraps) trappedBishops<BLACK>(pos, info);
}
