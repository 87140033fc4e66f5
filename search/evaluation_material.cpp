/*
 * Judges material: how far a side's advantage can be turned into a win, what uneven mixes of
 * pieces are worth, and how to drive a weaker king to a corner once no pawns are left. Each side's
 * men are packed into a 9-bit signature, and the two signatures together index a table that
 * buildMaterialTable fills with a scale and a special-endgame id per side. scaleFactor reads that
 * table for the side ahead and lowers the scale where the squares of kings and pawns make the win
 * harder. The table must be built before scaleFactor or materialEntry is used; materialImbalance
 * and mopUpValue do not read it.
 */
#include "search/evaluation_material.h"

#include <algorithm>

#include "board/bitboard.h"
#include "board/position.h"
#include "search/evaluation_colour.h"
#include "search/evaluation_tables.h"

namespace {

// Holds an entry for every pair of signatures, even pairs no game can reach. buildMaterialTable is
// the only writer; readers get a const reference.
MaterialEntry materialTable[MATERIAL_TABLE_SIZE];

// Material imbalance, white's view. Knights gain and rooks lose with every pawn
// above this count (and the reverse below it):
constexpr int IMBALANCE_PAWN_BASE = 5;
// The first number counts in the opening, the second in the endgame. With seven pawns a knight
// gains 2 * 2 = 4 and 2 * 14 = 28; with three pawns it loses as much.
constexpr PackedScore KNIGHT_PER_PAWN = packScore(2, 14);
constexpr PackedScore ROOK_PER_PAWN = packScore(11, 3);
// Two rooks, or a rook and a queen (or two queens), are worth less than their sum.
constexpr PackedScore ROOK_PAIR = packScore(7, 21);
constexpr PackedScore MAJOR_PAIR = packScore(2, 7);
// More minor pieces than the opponent.
constexpr PackedScore MINOR_MAJORITY = packScore(22, 14);

// Mop-up of a lone king: per step of the corner-distance table, per square of
// king distance between the kings, and a base.
constexpr int MOP_UP_PER_CORNER_STEP = 15;
constexpr int MOP_UP_PER_KING_DISTANCE = 5;
constexpr int MOP_UP_BASE = 35;

// The scales no special endgame goes beyond: a draw, and the middle of the range.
constexpr int DRAWN_SCALE = 0;
constexpr int HALF_SCALE = 8;
// With one pawn, when the opponent can give a rook, a bishop or a knight for it.
constexpr int ROOK_SACRIFICE_SCALE = 1;
constexpr int BISHOP_SACRIFICE_SCALE = 2;
constexpr int KNIGHT_SACRIFICE_SCALE = 4;

// One side's material decoded from its 9-bit signature.
struct Material {
    // The queen and each bishop colour are 0 or 1. Rooks, knights and pawns stop at 3, which
    // stands for three or more.
    int queen, rooks, light, dark, knights, pawns;
};

// Signature 130 is 2 + 128: one rook (bits 1-2) and one pawn (bits 7-8).
Material decode(int s) { return {s & 1, (s >> 1) & 3, (s >> 3) & 1, (s >> 4) & 1, (s >> 5) & 3, (s >> 7) & 3}; }

// Counts above 3 are clamped so that they cannot spill into the neighbouring field.
int encode(const Material& m)
{
    return m.queen | std::min(m.rooks, 3) << 1 | m.light << 3 | m.dark << 4 | std::min(m.knights, 3) << 5 |
           std::min(m.pawns, 3) << 7;
}

int pieces(const Material& m) { return m.queen + m.rooks + m.light + m.dark + m.knights; }
// Counts square colours, not men: two bishops on the same colour read as one.
int bishops(const Material& m) { return m.light + m.dark; }

// Both signatures are copies, so the trades stay local; the endgame id is dropped because just the
// yes or no matters.
bool canWinTradedDown(int own, int other)
{
    tradeDownMaterial(&own, &other);
    SpecialEndgame id;
    return canWin(own, other, &id);
}

// Exact for one or two pawns. From 3, which means three or more, the result 2 is just a lower
// bound; scaleWithPawns uses what follows from it for a single pawn alone.
int withOnePawnFewer(int own)
{
    Material m = decode(own);
    if (m.pawns > 0) --m.pawns;
    return encode(m);
}

// k stands in front of the pawn of the strong side on p
bool inFront(Color strong, Square k, Square p) { return (frontAreaMask[strong][p] >> k) & 1; }

// A draw needs both conditions: every pawn on the a- or h-file, and the defending king in front of
// each of them. One pawn that fails either keeps the full scale.
int rookPawnScale(const Position* pos, Color strong)
{
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + strong];
    if (pawns & ~(fileMask[0] | fileMask[7])) return FULL_SCALE;
    const Square k = pos->kingSquare[1 - strong];
    for (Bitboard set = pawns; set;)
        if (!inFront(strong, k, popHighestSquare(&set))) return FULL_SCALE;
    return DRAWN_SCALE;
}

// Counts the pawns that can still win. A white light-squared bishop with an h-pawn against a king
// on g8 gives 0, a draw: h8 is dark, the king is one step away and no g-pawn helps.
int wrongBishopScale(const Position* pos, Color strong)
{
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + strong];
    const Bitboard ownBishops = pos->pieceBitboards[WHITE_BISHOP + strong];
    const Bitboard otherBishops = pos->pieceBitboards[WHITE_BISHOP + 1 - strong];
    const Square k = pos->kingSquare[1 - strong];
    // The endgame id that leads here guarantees bishops of one square colour, so testing for a
    // light one settles it.
    const Bitboard bishopColor = (ownBishops & lightSquares) ? lightSquares : darkSquares;
    int count = 0;
    for (Bitboard set = pawns; set;) {
        const Square p = popHighestSquare(&set);
        const int file = fileOf(p);
        if (file == 0 || file == 7) {
            const Square promotion = strong == WHITE ? makeSquare(file, 7) : makeSquare(file, 0);
            const Bitboard neighbourFile = fileMask[file == 0 ? 1 : 6];
            if (!((bishopColor >> promotion) & 1) && squareDistance[k][promotion] <= 1 && !(pawns & neighbourFile))
                continue;
        }
        ++count;
    }
    // With opposite bishops a single useful pawn is not enough; it takes two to reach even the
    // half scale.
    const bool oppositeBishops = countSquares(ownBishops) == 1 && countSquares(otherBishops) == 1 &&
                                 (((ownBishops & lightSquares) != 0) != ((otherBishops & lightSquares) != 0));
    if (oppositeBishops) return count >= 2 ? HALF_SCALE : DRAWN_SCALE;
    return count >= 1 ? FULL_SCALE : DRAWN_SCALE;
}

// Expects exactly one pawn for the strong side, so the highest square is that pawn.
int rookPawnVersusRookScale(const Position* pos, Color strong)
{
    const Square p = getHighestSquare(pos->pieceBitboards[WHITE_PAWN + strong]);
    const Square k = pos->kingSquare[1 - strong];
    if (!inFront(strong, k, p)) return 16;
    const int file = fileOf(p);
    if (file <= 1 || file >= 6) return 2;
    // The full 16 against a king in front needs both the pawn and its own king on their sixth rank
    // or further, since ranks count from 0.
    if (relativeRank(strong, pos->kingSquare[strong]) <= 4 || relativeRank(strong, p) <= 4) return 2;
    return 16;
}

int rookTwoPawnsScale(const Position* pos, Color strong)
{
    const Square k = pos->kingSquare[1 - strong];
    // A defender on its own back rank gets no reduction, whatever the pawns look like.
    if (relativeRank(strong, k) == 7) return 16;
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + strong];
    for (Bitboard set = pawns; set;) {
        const Square p = popHighestSquare(&set);
        if (inFront(strong, k, p)) continue;
        // A king not in front of a pawn still holds it from a neighbouring file, or from two files
        // away if it stands on a higher rank than the pawn, seen from the strong side.
        const int gap = fileDistance[k][p];
        if (gap > 2 || (gap == 2 && relativeRank(strong, k) <= relativeRank(strong, p))) return 16;
    }
    const int files = occupiedFiles(pawns);
    // Clearing the lowest set bit leaves 0 when the pawns share one file.
    const bool singleFile = (files & (files - 1)) == 0;
    if (files == int(filesAC) || files == int(filesFH) || singleFile) return 4;
    return 16;
}

// Central pawns, and pawns on the seventh rank, scale four times as high as the rest: 4 against 1
// with the king in front, otherwise 16 or 8 against 4 or 2.
int queenPawnScale(const Position* pos, Color strong)
{
    const Square p = getHighestSquare(pos->pieceBitboards[WHITE_PAWN + strong]);
    const Square k = pos->kingSquare[1 - strong];
    // On equal distance the defender counts as nearer, which halves the scale.
    const int defenderNear = squareDistance[k][p] <= squareDistance[pos->kingSquare[strong]][p] ? 2 : 1;
    const bool front = inFront(strong, k, p);
    const int file = fileOf(p);
    if (relativeRank(strong, p) == 6 || (file >= 2 && file <= 5)) return front ? 4 : 16 / defenderNear;
    return front ? 1 : 4 / defenderNear;
}

// Reduced just when the defending king stands in front of both pawns and their files match one of
// the listed patterns.
int queenTwoPawnsScale(const Position* pos, Color strong)
{
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + strong];
    const Square k = pos->kingSquare[1 - strong];
    for (Bitboard set = pawns; set;)
        if (!inFront(strong, k, popHighestSquare(&set))) return 16;
    const int files = occupiedFiles(pawns);
    const bool singleFile = (files & (files - 1)) == 0;
    if (files == int(filesAB) || files == int(filesGH) || singleFile) return 4;
    return 16;
}

}  // namespace

// The low 12 bits of a side's counts hold queens, rooks and knights, four bits each. Bishops are
// left out and added from the bitboards, because the signature needs their square colour.
int colorSignature(const Position* pos, Color c)
{
    const int counts = int((pos->materialCounts >> (16 * c)) & 0xFFF);
    int signature = materialIndexTable[(std::min(pos->pawnCount[c], 8) << 12) | counts];
    const Bitboard bishops = pos->pieceBitboards[WHITE_BISHOP + c];
    if (bishops & lightSquares) signature |= SIGNATURE_LIGHT_BISHOP;
    if (bishops & darkSquares) signature |= SIGNATURE_DARK_BISHOP;
    return signature;
}

// White with rook and pawn (130) against a black rook (2) gives 130 + 512 * 2 = 1154;
// buildMaterialTable splits it again with & 511 and >> 9.
int materialSignature(const Position* pos) { return colorSignature(pos, WHITE) + 512 * colorSignature(pos, BLACK); }

// Tells whether a side has winning material at all. The tests run in order and the first match
// decides; an id is set only together with a true result, so false always leaves
// NO_SPECIAL_ENDGAME.
bool canWin(int ownSignature, int otherSignature, SpecialEndgame* specialId)
{
    const Material own = decode(ownSignature), other = decode(otherSignature);
    *specialId = NO_SPECIAL_ENDGAME;
    const int ownPieces = pieces(own), otherPieces = pieces(other);
    if (ownPieces == 0 && own.pawns > 0) {
        *specialId = PAWNS_ONLY;
        return true;
    }
    // Two knights win only while the opponent has a pawn; against a bare king they fall through to
    // the last test and fail it.
    if (own.knights == 2 && ownPieces == 2 && own.pawns == 0 && otherPieces == 0 && other.pawns > 0) {
        *specialId = TWO_KNIGHTS_AGAINST_PAWNS;
        return true;
    }
    if (bishops(own) == 1 && own.pawns > 0 && own.queen + own.rooks + own.knights == 0) {
        *specialId = BISHOP_AND_PAWNS;
        return true;
    }
    // A lone rook without a matching id goes on to the last test, which it passes.
    if (own.rooks == 1 && own.queen + own.knights + bishops(own) == 0) {
        if (own.pawns == 1 && bishops(other) > 0) *specialId = ROOK_PAWN_AGAINST_BISHOP;
        else if (own.pawns == 1 && other.rooks > 0) *specialId = ROOK_PAWN_AGAINST_ROOK;
        else if (own.pawns == 2 && other.rooks > 0) *specialId = ROOK_TWO_PAWNS_AGAINST_ROOK;
        if (*specialId != NO_SPECIAL_ENDGAME) return true;
    }
    if (own.queen && own.rooks + own.knights + bishops(own) == 0) {
        if (own.pawns == 1 && other.queen) *specialId = QUEEN_PAWN_AGAINST_QUEEN;
        else if (own.pawns == 2 && other.queen) *specialId = QUEEN_TWO_PAWNS_AGAINST_QUEEN;
        return true;
    }
    return own.queen || own.rooks || own.pawns || own.knights >= 3 || (own.light && own.dark) ||
           (own.knights && bishops(own));
}

// Cancels equal pieces, then bishops against bishops of the other colour, then a bishop against a
// knight; pawns stay. Order matters: light and dark bishop against light bishop and knight first
// lose the light pair, which breaks up the bishop pair, and then the dark bishop goes for the
// knight, leaving nothing.
void tradeDownMaterial(int* ownSignature, int* otherSignature)
{
    Material own = decode(*ownSignature), other = decode(*otherSignature);
    auto trade = [](int& a, int& b) {
        const int n = std::min(a, b);
        a -= n;
        b -= n;
    };
    trade(own.queen, other.queen);
    trade(own.rooks, other.rooks);
    trade(own.light, other.light);
    trade(own.dark, other.dark);
    trade(own.light, other.dark);
    trade(own.dark, other.light);
    trade(own.knights, other.knights);
    // A side that still has both bishops does not give one for a knight.
    if (!(own.light && own.dark) && other.knights) {
        if (own.light) {
            own.light = 0;
            --other.knights;
        } else if (own.dark) {
            own.dark = 0;
            --other.knights;
        }
    }
    if (!(other.light && other.dark) && own.knights) {
        if (other.light) {
            other.light = 0;
            --own.knights;
        } else if (other.dark) {
            other.dark = 0;
            --own.knights;
        }
    }
    *ownSignature = encode(own);
    *otherSignature = encode(other);
}

// Rates a side that has pawns, mostly by what is left if the opponent gives a piece for the last
// one. Rook, knight and pawn against rook and bishop: giving the rook leaves a winning rook, but
// giving the bishop leaves only a knight after trades, so the scale is 2.
int scaleWithPawns(int ownSignature, int otherSignature)
{
    const Material own = decode(ownSignature), other = decode(otherSignature);
    const int ownPawns = own.pawns;
    const int fewer = withOnePawnFewer(ownSignature);

    // The scale when giving one piece for our last pawn would draw: 0 while
    // none of the opponent's pieces can be given.
    int sacrificeScale = 0;
    Material reduced = other;
    if (other.rooks > 0) {
        --reduced.rooks;
        if (!canWinTradedDown(fewer, encode(reduced))) sacrificeScale = ROOK_SACRIFICE_SCALE;
    }
    // Tried from the rook down to the knight, and the first piece that draws sets the scale.
    if (sacrificeScale == 0) {
        bool bishopHolds = false;
        if (other.light) {
            reduced = other;
            reduced.light = 0;
            bishopHolds = !canWinTradedDown(fewer, encode(reduced));
        }
        if (!bishopHolds && other.dark) {
            reduced = other;
            reduced.dark = 0;
            bishopHolds = !canWinTradedDown(fewer, encode(reduced));
        }
        if (bishopHolds) sacrificeScale = BISHOP_SACRIFICE_SCALE;
    }
    if (sacrificeScale == 0 && other.knights > 0) {
        reduced = other;
        --reduced.knights;
        if (!canWinTradedDown(fewer, encode(reduced))) sacrificeScale = KNIGHT_SACRIFICE_SCALE;
    }

    // The opponent has a bishop on a colour where this side has none, so a side with both bishops
    // never qualifies.
    const bool oppositeBishops = bishops(own) > 0 && ((other.light && !own.light) || (other.dark && !own.dark));
    const int ownPieces = pieces(own);
    const int otherBlockers = other.queen + other.rooks + bishops(other);

    if (ownPieces == 1) {
        // Must come before the sacrifice test: with opposite bishops one pawn is a plain 0.
        if (oppositeBishops) return ownPawns >= 2 ? 8 : 0;
        if (ownPawns == 1) {
            if (own.queen) {
                if (other.rooks >= 2) return 1;
                if (other.rooks + bishops(other) + other.knights > 1) return 12;
            }
            if (sacrificeScale) return sacrificeScale;
        }
    }
    if (ownPieces == 2) {
        if (ownPawns == 1) {
            if (own.rooks == 2 && other.queen) return 2;
            if (sacrificeScale) return sacrificeScale;
        }
        // Covers rook and bishop against a rook and the opposite bishop, and also bishop and
        // knight when neither side has a rook.
        if (!own.queen && own.rooks <= 1 && own.rooks == other.rooks && oppositeBishops) return 12;
    }
    if (ownPieces == 0) {
        if (ownPawns == 1) {
            if (otherBlockers > 0) return 0;
            if (other.knights) return 4;
        }
        if (ownPawns == 2) return otherBlockers < 2 ? 8 : 2;
    }
    return 16;
}

// Works on the material left after trades, so the piece counts below are the surplus, not what
// stands on the board.
int scaleWithoutPawns(int ownSignature, int otherSignature)
{
    tradeDownMaterial(&ownSignature, &otherSignature);
    const Material own = decode(ownSignature), other = decode(otherSignature);
    const int ownPieces = pieces(own);
    const int otherMinors = bishops(other) + other.knights;
    if (ownPieces == 0) return 0;
    if (ownPieces == 1) {
        if (own.queen) {
            if ((other.rooks && other.rooks + otherMinors >= 2) || other.knights >= 2) return 1;
        } else if (own.rooks) {
            // A rook against one minor piece keeps 2; against anything more it keeps 1.
            if (other.queen || other.rooks || otherMinors)
                return otherMinors == 1 && !other.queen && !other.rooks ? 2 : 1;
        } else {
            return 0;
        }
    }
    if (ownPieces == 2 || ownPieces == 3) {
        if (!own.queen && other.queen) return own.rooks >= 2 ? 8 : 1;
        if (!own.queen && !own.rooks && bishops(own) <= 1 && (other.queen || other.rooks)) return other.queen ? 1 : 2;
    }
    if (own.light && own.dark) {
        // Two bishops alone against a rook are almost a draw at 1; a third piece lifts this to 12.
        if (other.rooks == 1 && !other.queen && otherMinors == 0) return ownPieces == 2 ? 1 : 12;
        return other.knights ? 8 : 16;
    }
    return 16;
}

// Each index is rated from both sides by swapping own and other, so a lookup needs no mirroring.
void buildMaterialTable()
{
    for (int index = 0; index < MATERIAL_TABLE_SIZE; ++index) {
        const int sides[2] = {index & 511, index >> 9};
        MaterialEntry& entry = materialTable[index];
        for (int c = 0; c < 2; ++c) {
            const int own = sides[c], other = sides[1 - c];
            SpecialEndgame id = NO_SPECIAL_ENDGAME;
            int scale = 0;
            if (canWin(own, other, &id)) {
                // Without pawns, a win that vanishes after trades keeps 1 rather than 0: queen
                // against queen, or rook and bishop against rook. Material that cannot win even
                // before trades gets 0.
                if (decode(own).pawns > 0) scale = scaleWithPawns(own, other);
                else scale = canWinTradedDown(own, other) ? scaleWithoutPawns(own, other) : 1;
            } else {
                id = NO_SPECIAL_ENDGAME;
            }
            entry.scale[c] = std::uint8_t(scale);
            entry.specialId[c] = id;
        }
    }
}

const MaterialEntry& materialEntry(const Position* pos) { return materialTable[materialSignature(pos)]; }

// Refines the table by actual squares. An id without a case here returns the full scale, so the
// minimum in scaleFactor leaves the table's value alone.
int specialEndgameScale(const Position* pos, SpecialEndgame specialId, Color strong)
{
    switch (specialId) {
    case PAWNS_ONLY: return rookPawnScale(pos, strong);
    case TWO_KNIGHTS_AGAINST_PAWNS:
        return (pos->pieceBitboards[WHITE_PAWN + 1 - strong] & advancedPawnArea[strong]) ? HALF_SCALE : DRAWN_SCALE;
    case BISHOP_AND_PAWNS: return wrongBishopScale(pos, strong);
    case ROOK_PAWN_AGAINST_ROOK: return rookPawnVersusRookScale(pos, strong);
    case ROOK_TWO_PAWNS_AGAINST_ROOK: return rookTwoPawnsScale(pos, strong);
    case QUEEN_PAWN_AGAINST_QUEEN: return queenPawnScale(pos, strong);
    case QUEEN_TWO_PAWNS_AGAINST_QUEEN: return queenTwoPawnsScale(pos, strong);
    default: return FULL_SCALE;
    }
}

int scaleFactor(const Position* pos, Color ahead)
{
    const std::uint32_t counts = pos->materialCounts;
    // These positions skip the table. The signature has one bit for queens and cannot tell two
    // from one.
    if (countNonPawnPieces(pos, ahead) > 4 || (counts & 0xF) >= 2 || ((counts >> 16) & 0xF) >= 2) return FULL_SCALE;
    const MaterialEntry& entry = materialEntry(pos);
    int scale = entry.scale[ahead];
    if (entry.specialId[ahead] != NO_SPECIAL_ENDGAME)
        scale = std::min(scale, specialEndgameScale(pos, entry.specialId[ahead], ahead));
    return scale;
}

// Each count is a 4-bit field: queens, rooks, knights, bishops, with black's 16 bits above
// white's. White's terms are added and black's subtracted, so equal material gives 0.
PackedScore materialImbalance(const Position* pos)
{
    const std::uint32_t counts = pos->materialCounts;
    const int qw = int(counts & 0xF), rw = int((counts >> 4) & 0xF), nw = int((counts >> 8) & 0xF),
              bw = int((counts >> 12) & 0xF);
    const int qb = int((counts >> 16) & 0xF), rb = int((counts >> 20) & 0xF), nb = int((counts >> 24) & 0xF),
              bb = int((counts >> 28) & 0xF);
    const int pw = pos->pawnCount[WHITE], pb = pos->pawnCount[BLACK];

    const int whiteExtraPawns = pw - IMBALANCE_PAWN_BASE, blackExtraPawns = pb - IMBALANCE_PAWN_BASE;
    PackedScore r = (whiteExtraPawns * nw - blackExtraPawns * nb) * KNIGHT_PER_PAWN -
                    (whiteExtraPawns * rw - blackExtraPawns * rb) * ROOK_PER_PAWN;
    const PackedScore pair = packScore(loadRelaxed(valueBishopPairOpening), loadRelaxed(valueBishopPairEndgame));
    const Bitboard whiteBishops = pos->pieceBitboards[WHITE_BISHOP], blackBishops = pos->pieceBitboards[BLACK_BISHOP];
    // The pair needs a bishop on each square colour; two on the same colour earn nothing.
    if ((whiteBishops & lightSquares) && (whiteBishops & darkSquares)) r += pair;
    if ((blackBishops & lightSquares) && (blackBishops & darkSquares)) r -= pair;
    // At most one of the two deductions applies: two rooks and a queen cost only ROOK_PAIR.
    if (rw >= 2) r -= ROOK_PAIR;
    else if (rw + qw >= 2) r -= MAJOR_PAIR;
    if (rb >= 2) r += ROOK_PAIR;
    else if (rb + qb >= 2) r += MAJOR_PAIR;
    // The bonus is flat, whatever the size of the majority.
    if (nw + bw > nb + bb) r += MINOR_MAJORITY;
    else if (nb + bb > nw + bw) r -= MINOR_MAJORITY;
    return r;
}

// Here c is the weaker side by phase weight, and a single pawn of either colour rules the mop-up
// out.
bool needsMopUp(const Position* pos, Color c)
{
    return pos->pawnCount[WHITE] + pos->pawnCount[BLACK] == 0 && pos->pieceCount[c] <= 2 &&
           phaseWeightOfColor(pos, c) < phaseWeightOfColor(pos, 1 - c);
}

// Grows as the kings come closer: a corner step of 3 at king distance 2 gives 45 - 10 + 35 = 70.
int mopUpValue(const Position* pos, Color weak)
{
    const Color strong = 1 - weak;
    const Square k = pos->kingSquare[weak];
    int corner = mopUpNoBishop[k];
    const Bitboard bishops = pos->pieceBitboards[WHITE_BISHOP + strong];
    // Without a rook or queen, bishops of one colour use the table for that corner colour; with
    // both colours the general table stays.
    if (!hasRookOrQueen(pos, strong) && bishops) {
        if (!(bishops & lightSquares)) corner = mopUpDarkCorner[k];
        else if (!(bishops & darkSquares)) corner = mopUpLightCorner[k];
    }
    return MOP_UP_PER_CORNER_STEP * corner - MOP_UP_PER_KING_DISTANCE * squareDistance[k][pos->kingSquare[strong]] +
           MOP_UP_BASE;
}
