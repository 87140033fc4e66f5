/*
 * Fills the lookup tables that the evaluation reads: square masks, packed opening and endgame
 * scores, and small integer weights. initializeEvaluationTables calls the init functions one after
 * another; they return nothing, so they are linked only through the global arrays they write and
 * the order of the calls. Much of the colour-dependent data is written for white and then
 * mirrored, squares with s ^ 56 and pieces with code + 1. The distance, attack, file and rank
 * tables used as input must hold their values before the first call.
 */
#include "search/evaluation_tables.h"

#include <algorithm>
#include <cstdlib>

#include "search/evaluation_material.h"

Bitboard fileAheadMask[2][64];
Bitboard adjacentFilesAheadMask[2][64];

// This mask includes the square itself and its neighbours on the same rank.
// adjacentFilesBehindMask includes those neighbours too, while the two ahead masks start one rank
// further on. For white on E4, the front area begins with D4, E4 and F4, the behind mask holds D4
// and F4 and everything below them, and adjacentFilesAheadMask begins at D5 and F5.
Bitboard frontAreaMask[2][64];
Bitboard adjacentFilesBehindMask[2][64];
Bitboard squareOfPawn[2][64];
Bitboard besideMask[64];
Bitboard adjacentFilesMask[64];
Bitboard rookTrapSquares[64];
// Indexed [square][colour], the reverse of the colour masks above. Swapped indices still compile
// but read a different entry.
Bitboard kingPawnSources[64][2];

Bitboard centerFilesMask;
Bitboard upperHalf;
Bitboard lowerHalf;
Bitboard cornerAreas[2];
Bitboard spaceArea[2];
Bitboard outpostArea[2];
Bitboard advancedPawnArea[2];
Bitboard filesAC;
Bitboard filesFH;
Bitboard filesAB;
Bitboard filesGH;

int mopUpDarkCorner[64];
int mopUpLightCorner[64];
int mopUpNoBishop[64];

// Valid indices run from 0 to KING_SAFETY_CURVE_SIZE - 1, so a caller has to limit its index
// first. The values never decrease as the index grows.
int kingSafetyCurve[KING_SAFETY_CURVE_SIZE];

// In both tables the first index is the acting piece and the second the man it acts on. Pairs not
// listed in initThreatTables stay zero.
PackedScore pinBonus[16][16];
PackedScore attackBonus[16][16];

int pawnSquareWeight[64];
int kingPositionWeight[64];

// Mobility tables are indexed by a square count starting at zero, so each length is one more than
// the piece's largest count on an open board: 8 for a knight, 13 for a bishop, 14 for a rook and
// 27 for a queen.
PackedScore knightMobility[9];
PackedScore bishopMobility[14];
PackedScore rookMobility[15];
PackedScore queenMobility[28];

namespace {

// The cast comes before the shift because a plain int could not hold the upper squares. s must lie
// between 0 and 63.
constexpr Bitboard bit(int s) { return Bitboard(1) << s; }

// The raw piece-square and queen mobility values are in 256ths of this unit.
constexpr int RAW_SCALE_NUMERATOR = 100;
// Multiply by the numerator before dividing, since 100 / 256 alone is 0 in integers. The division
// truncates toward zero, so raw -28 becomes -2800 / 256 = -10, not -11.
constexpr int RAW_SCALE_DENOMINATOR = 256;
// The pawn's material part of its piece-square values (not the options).
constexpr int PAWN_OPENING_MATERIAL = 88;
constexpr int PAWN_ENDGAME_MATERIAL = 112;
// King-safety curve: rises as this much times the square of the index in
// hundredths, by at most the step per index, and stops at the cap.
constexpr int CURVE_PER_INDEX_SQUARED = 12;
constexpr int CURVE_DIVISOR = 100;
constexpr int CURVE_MAX_STEP = 12;
constexpr int CURVE_CAP = 500;
// Mop-up: the weak king's distance from the centre, less its distance from the
// corners the strong side can mate in (three times with a bishop), plus a base.
constexpr int MOP_UP_PER_CORNER_DISTANCE = 3;
// Keeps the bishop tables from going negative. The taxi distances to A1 and H8 add up to 14 on
// every square, so the nearer one is at most 7, and 3 * 7 is exactly this base. The same holds for
// A8 and H1. A change to the multiplier needs a matching change here.
constexpr int MOP_UP_BISHOP_BASE = 21;
// With all four corners counting, the nearest is at most 6 away, as from D4, so 6 is enough to
// keep this table at zero or above.
constexpr int MOP_UP_PLAIN_BASE = 6;
// Queen mobility beyond the raw table (15 entries) keeps this raw value.
constexpr int QUEEN_RAW_ENTRIES = 15;
constexpr int QUEEN_RAW_OPENING_BEYOND = 20;
constexpr int QUEEN_RAW_ENDGAME_BEYOND = 35;

// Raw piece-square values, files a-d of rank 1 to rank 8 (files e-h mirror a-d).
using RawTable = int[8][4];

constexpr RawTable pawnOpeningRaw = {{0, 0, 0, 0},      {-28, -6, 4, 14}, {-28, -6, 9, 36}, {-28, -6, 17, 58},
                                     {-28, -6, 17, 36}, {-28, -6, 9, 14}, {-28, -6, 4, 14}, {0, 0, 0, 0}};
constexpr RawTable knightOpeningRaw = {{-135, -107, -80, -67}, {-93, -67, -39, -25}, {-53, -25, 1, 13},
                                       {-25, 1, 27, 41},       {-11, 13, 41, 55},    {-11, 13, 41, 55},
                                       {-53, -25, 1, 13},      {-193, -67, -39, -25}};
constexpr RawTable bishopOpeningRaw = {{-40, -40, -35, -30}, {-17, 0, -4, 0}, {-13, -4, 8, 4}, {-8, 0, 4, 17},
                                       {-8, 0, 4, 17},       {-13, -4, 8, 4}, {-17, 0, -4, 0}, {-17, -17, -13, -8}};
constexpr RawTable rookOpeningRaw = {{-12, -7, -2, 2}, {-12, -7, -2, 2}, {-12, -7, -2, 2}, {-12, -7, -2, 2},
                                     {-12, -7, -2, 2}, {-12, -7, -2, 2}, {-12, -7, -2, 2}, {-12, -7, -2, 2}};
constexpr RawTable queenOpeningRaw = {{8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8},
                                      {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}};
// Highest on b1 and g1 and falling as the king advances. After scaling, 311 on g1 gives 121, 214
// on e1 gives 83 and 21 on e8 gives 8.
constexpr RawTable kingOpeningRaw = {{287, 311, 262, 214}, {262, 287, 238, 190}, {214, 238, 190, 142},
                                     {190, 214, 167, 119}, {167, 190, 142, 94},  {142, 167, 119, 69},
                                     {119, 142, 94, 46},   {94, 119, 69, 21}};
// In the endgame tables row r equals row 7 - r, so mirroring them for black changes nothing. Of
// the opening tables, only those of the rook and queen share this, so the others depend on the
// mirror being right.
constexpr RawTable pawnEndgameRaw = {{0, 0, 0, 0},     {-8, -8, -8, -8}, {-8, -8, -8, -8}, {-8, -8, -8, -8},
                                     {-8, -8, -8, -8}, {-8, -8, -8, -8}, {-8, -8, -8, -8}, {0, 0, 0, 0}};
constexpr RawTable knightEndgameRaw = {{-104, -79, -55, -42}, {-79, -55, -30, -17}, {-55, -30, -6, 5},
                                       {-42, -17, 5, 18},     {-42, -17, 5, 18},    {-55, -30, -6, 5},
                                       {-79, -55, -30, -17},  {-104, -79, -55, -42}};
constexpr RawTable bishopEndgameRaw = {{-59, -42, -35, -26}, {-42, -26, -18, -11}, {-35, -18, -11, -4},
                                       {-26, -11, -4, 4},    {-26, -11, -4, 4},    {-35, -18, -11, -4},
                                       {-42, -26, -18, -11}, {-59, -42, -35, -26}};
constexpr RawTable rookEndgameRaw = {{3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3},
                                     {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}};
constexpr RawTable queenEndgameRaw = {{-80, -54, -42, -30}, {-54, -30, -18, -6}, {-42, -18, -6, 6},
                                      {-30, -6, 6, 18},     {-30, -6, 6, 18},    {-42, -18, -6, 6},
                                      {-54, -30, -18, -6},  {-80, -54, -42, -30}};
constexpr RawTable kingEndgameRaw = {{18, 77, 105, 135},   {77, 135, 165, 193},  {105, 165, 193, 222},
                                     {135, 193, 222, 251}, {135, 193, 222, 251}, {105, 165, 193, 222},
                                     {77, 135, 165, 193},  {18, 77, 105, 135}};

int rawValue(const RawTable& table, Square s)
{
    const int file = fileOf(s);
    // Folds files e-h onto d-a: G1 has file 6 and reads column 1, the same entry as B1.
    return table[rankOf(s)][file < 4 ? file : 7 - file];
}

void initSingleMasks()
{
    centerFilesMask = 0x1818181818181818ULL;
    upperHalf = 0xFFFFFFFF00000000ULL;
    lowerHalf = 0x00000000FFFFFFFFULL;
    cornerAreas[0] = bit(A1) | bit(B1) | bit(C1) | bit(F1) | bit(G1) | bit(H1) | bit(A2) | bit(B2) | bit(G2) | bit(H2);
    cornerAreas[1] = 0;
    // s ^ 56 flips the rank and keeps the file: A2 is square 8 and becomes 48, which is A7.
    for (Square s = 0; s < 64; ++s)
        if (cornerAreas[0] & bit(s)) cornerAreas[1] |= bit(s ^ 56);
}

void initSquareMasks()
{
    // The loops below only add bits, so everything is cleared first; a second run then gives the
    // same masks.
    for (int c = 0; c < 2; ++c)
        for (Square s = 0; s < 64; ++s) {
            frontAreaMask[c][s] = adjacentFilesBehindMask[c][s] = 0;
            adjacentFilesAheadMask[c][s] = fileAheadMask[c][s] = squareOfPawn[c][s] = 0;
        }
    for (Square s = 0; s < 64; ++s) besideMask[s] = adjacentFilesMask[s] = rookTrapSquares[s] = 0;

    for (Square s = 0; s < 64; ++s) {
        const int file = fileOf(s);
        const int rank = rankOf(s);
        for (Square t = 0; t < 64; ++t) {
            const int fileGap = std::abs(fileOf(t) - file);
            const int tRank = rankOf(t);
            for (int c = 0; c < 2; ++c) {
                // rank distance measured toward the colour's promotion side
                const int ahead = c == WHITE ? tRank - rank : rank - tRank;
                if (fileGap <= 1 && ahead >= 0) frontAreaMask[c][s] |= bit(t);
                if (fileGap == 1 && ahead <= 0) adjacentFilesBehindMask[c][s] |= bit(t);
                if (fileGap == 1 && ahead > 0) adjacentFilesAheadMask[c][s] |= bit(t);
                if (fileGap == 0 && ahead > 0) fileAheadMask[c][s] |= bit(t);
                const int relativeRank = c == WHITE ? rank : 7 - rank;
                // The limit is the number of ranks the pawn still has to cross. A white pawn on E5
                // has relative rank 4, so squares within distance 3 on ranks 5 to 8 qualify. On
                // the promotion rank the limit is 0 and only the square itself remains.
                if (ahead >= 0 && squareDistance[s][t] <= 7 - relativeRank) squareOfPawn[c][s] |= bit(t);
            }
            if (fileGap == 1) {
                adjacentFilesMask[s] |= bit(t);
                if (tRank == rank) besideMask[s] |= bit(t);
            }
        }
        const Bitboard rankSquares = rankMask[rank];
        // Collects the squares on the same rank from the next file inward up to the c- or f-file:
        // H1 gives F1 and G1, B1 gives C1. Files c to f keep the zero set above.
        switch (file) {
        case 0: rookTrapSquares[s] = (fileMask[1] | fileMask[2]) & rankSquares; break;
        case 1: rookTrapSquares[s] = fileMask[2] & rankSquares; break;
        case 6: rookTrapSquares[s] = fileMask[5] & rankSquares; break;
        case 7: rookTrapSquares[s] = (fileMask[5] | fileMask[6]) & rankSquares; break;
        default: break;
        }
    }
}

// Higher values mean nearer to a corner that counts. On D4 the centre term is 0 and A1 is 6 steps
// away, so the dark table holds 0 - 18 + 21 = 3 and the plain one 0 - 6 + 6 = 0. On A1 the dark
// corner term vanishes, leaving 21 plus the distance from the centre, while in the light table the
// corner term cancels the base.
void initMopUpTables()
{
    for (Square s = 0; s < 64; ++s) {
        const int centre = std::min(
            {squareDistance[s][D4], squareDistance[s][E4], squareDistance[s][D5], squareDistance[s][E5]});
        const int darkCorner = std::min(taxiDistance[s][A1], taxiDistance[s][H8]);
        const int lightCorner = std::min(taxiDistance[s][A8], taxiDistance[s][H1]);
        mopUpDarkCorner[s] = centre - MOP_UP_PER_CORNER_DISTANCE * darkCorner + MOP_UP_BISHOP_BASE;
        mopUpLightCorner[s] = centre - MOP_UP_PER_CORNER_DISTANCE * lightCorner + MOP_UP_BISHOP_BASE;
        mopUpNoBishop[s] = centre - std::min(darkCorner, lightCorner) + MOP_UP_PLAIN_BASE;
    }
}

// Collects the squares from which a pawn of each colour would attack a square next to a king on s.
// For a king on E1 the white set is C1 to G1; the black set is C2, E2, G2 and C3 to G3.
void initKingPawnSources()
{
    for (Square s = 0; s < 64; ++s) {
        const Bitboard neighbours = pieceAttacks[KING][s];
        // a white pawn attacks a square from one rank below, a black one from above
        kingPawnSources[s][WHITE] = ((neighbours & notFileA) >> 9) | ((neighbours & notFileH) >> 7);
        // The file masks remove neighbours on the edge before a shift can wrap them to the other
        // side of the board; without them, A3 shifted down by 9 would land on H1. Bits shifted
        // past the first or last rank just drop out.
        kingPawnSources[s][BLACK] = ((neighbours & notFileA) << 7) | ((neighbours & notFileH) << 9);
    }
}

void initAreas()
{
    // Files c to f on ranks 2 to 4; index 1 gets the mirror image, ranks 5 to 7.
    spaceArea[0] = 0x3C3C3C00ULL;
    // Index 0 holds files c to f on ranks 3 and 4, index 1 the same files on ranks 5 and 6. Both
    // are written out, so a change to one must be mirrored by hand in the other.
    outpostArea[0] = 0x3C3C0000ULL;
    outpostArea[1] = 0x00003C3C00000000ULL;
    spaceArea[1] = 0;
    for (Square s = 0; s < 64; ++s)
        if (spaceArea[0] & bit(s)) spaceArea[1] |= bit(s ^ 56);
}

void initThreatTables()
{
    for (auto& row : pinBonus) std::fill(std::begin(row), std::end(row), 0);
    for (auto& row : attackBonus) std::fill(std::begin(row), std::end(row), 0);

    // A rook or bishop pinning its own man against the enemy king (a discovered attack), or an enemy man.
    const PackedScore ownMan = packScore(3, 5), enemyMan = packScore(2, 5);
    pinBonus[WHITE_ROOK][WHITE_KING] = ownMan;
    pinBonus[WHITE_ROOK][WHITE_KNIGHT] = ownMan;
    pinBonus[WHITE_ROOK][WHITE_BISHOP] = ownMan;
    pinBonus[WHITE_ROOK][BLACK_KNIGHT] = enemyMan;
    pinBonus[WHITE_ROOK][BLACK_BISHOP] = enemyMan;
    pinBonus[WHITE_ROOK][BLACK_PAWN] = enemyMan;
    pinBonus[WHITE_ROOK][BLACK_QUEEN] = packScore(10, 20);
    pinBonus[WHITE_BISHOP][WHITE_KING] = ownMan;
    pinBonus[WHITE_BISHOP][WHITE_ROOK] = ownMan;
    pinBonus[WHITE_BISHOP][WHITE_KNIGHT] = ownMan;
    pinBonus[WHITE_BISHOP][WHITE_PAWN] = ownMan;
    pinBonus[WHITE_BISHOP][BLACK_ROOK] = packScore(15, 25);
    pinBonus[WHITE_BISHOP][BLACK_KNIGHT] = enemyMan;
    pinBonus[WHITE_BISHOP][BLACK_PAWN] = enemyMan;
    pinBonus[WHITE_BISHOP][BLACK_QUEEN] = packScore(10, 20);
    // The queen aiming through its own man.
    const PackedScore queenOwn = packScore(2, 4);
    pinBonus[WHITE_QUEEN][WHITE_KING] = queenOwn;
    pinBonus[WHITE_QUEEN][WHITE_ROOK] = queenOwn;
    pinBonus[WHITE_QUEEN][WHITE_KNIGHT] = queenOwn;
    pinBonus[WHITE_QUEEN][WHITE_BISHOP] = queenOwn;
    pinBonus[WHITE_QUEEN][BLACK_ROOK] = enemyMan;
    pinBonus[WHITE_QUEEN][BLACK_KNIGHT] = enemyMan;
    pinBonus[WHITE_QUEEN][BLACK_BISHOP] = enemyMan;
    pinBonus[WHITE_QUEEN][WHITE_PAWN] = packScore(1, 2);

    // Attacks on an enemy minor piece and on an enemy major piece.
    const PackedScore minor = packScore(5, 6), major = packScore(10, 12);
    attackBonus[WHITE_ROOK][BLACK_KNIGHT] = minor;
    attackBonus[WHITE_ROOK][BLACK_BISHOP] = minor;
    attackBonus[WHITE_ROOK][BLACK_PAWN] = packScore(2, 3);
    attackBonus[WHITE_ROOK][BLACK_QUEEN] = major;
    attackBonus[WHITE_KNIGHT][BLACK_ROOK] = major;
    attackBonus[WHITE_KNIGHT][BLACK_BISHOP] = minor;
    attackBonus[WHITE_KNIGHT][BLACK_PAWN] = packScore(3, 5);
    attackBonus[WHITE_KNIGHT][BLACK_QUEEN] = major;
    attackBonus[WHITE_BISHOP][BLACK_ROOK] = major;
    attackBonus[WHITE_BISHOP][BLACK_KNIGHT] = packScore(6, 6);
    attackBonus[WHITE_BISHOP][BLACK_PAWN] = packScore(3, 5);
    attackBonus[WHITE_BISHOP][BLACK_QUEEN] = major;
    attackBonus[WHITE_QUEEN][BLACK_ROOK] = packScore(2, 2);
    attackBonus[WHITE_QUEEN][BLACK_KNIGHT] = packScore(2, 2);
    attackBonus[WHITE_QUEEN][BLACK_BISHOP] = packScore(2, 2);
    attackBonus[WHITE_QUEEN][BLACK_PAWN] = packScore(1, 1);
    // Only the pawn row holds negative scores. The mirroring below copies the sign as it is, so a
    // black pawn against a white rook also gets -10, -12.
    attackBonus[WHITE_PAWN][BLACK_ROOK] = packScore(-10, -12);
    attackBonus[WHITE_PAWN][BLACK_QUEEN] = packScore(-10, -12);
    attackBonus[WHITE_PAWN][BLACK_KNIGHT] = packScore(-6, -8);
    attackBonus[WHITE_PAWN][BLACK_BISHOP] = packScore(-6, -8);

    // A black piece's row is the white row with the other piece's colour exchanged.
    for (Piece actor = WHITE_KING; actor <= WHITE_QUEEN; actor += 2)
        for (Piece other = 4; other < 16; ++other) {
            // Relies on white codes being even with the black twin one higher, so that + 1 and ^ 1
            // both switch colour. For example, the white bishop's entry for a black rook is copied
            // to the black bishop's entry for a white rook. White entries must be set before this
            // loop, or black misses them.
            pinBonus[actor + 1][other ^ 1] = pinBonus[actor][other];
            attackBonus[actor + 1][other ^ 1] = attackBonus[actor][other];
        }
}

void initPawnAreas()
{
    advancedPawnArea[0] = 0;
    constexpr Square base[8] = {A3, B5, C3, D3, E3, F3, G5, H3};
    // fileAheadMask leaves out its own square, so the area starts one rank beyond each base: rank
    // 4 on most files, but rank 6 on the b- and g-files.
    for (int file = 0; file < 8; ++file) advancedPawnArea[0] |= fileAheadMask[WHITE][base[file]];
    advancedPawnArea[1] = 0;
    for (Square s = 0; s < 64; ++s)
        if (advancedPawnArea[0] & bit(s)) advancedPawnArea[1] |= bit(s ^ 56);
    filesAC = bit(A1) | bit(C1);
    filesFH = bit(F1) | bit(H1);
    filesAB = bit(A1) | bit(B1);
    filesGH = bit(G1) | bit(H1);
}

void initSquareWeights()
{
    // Rows are symmetric from rank 1 to rank 8, so both colours can use the same square index.
    constexpr int pawnSource[8][4] = {{0, 0, 0, 0}, {1, 1, 2, 2}, {1, 2, 3, 3}, {1, 2, 3, 5},
                                      {1, 2, 3, 5}, {1, 2, 3, 3}, {1, 1, 2, 2}, {0, 0, 0, 0}};
    constexpr int kingSource[3][8] = {
        {2, 0, 2, 5, 5, 2, 0, 2}, {2, 2, 4, 8, 8, 4, 2, 2}, {7, 10, 12, 12, 12, 12, 10, 7}};
    for (Square s = 0; s < 64; ++s) {
        const int file = fileOf(s), rank = rankOf(s);
        pawnSquareWeight[s] = pawnSource[rank][file < 4 ? file : 7 - file];
        // Unlike the pawn weights, this table is seen from rank 1 only: G1 gives 0 and G8 gives
        // 15. From the fourth rank up, every square has the flat value 15.
        kingPositionWeight[s] = rank < 3 ? kingSource[rank][file] : 15;
    }
}

void initMobilityTables()
{
    constexpr int knight[9][2] = {{-14, -12}, {-9, -8}, {-4, -5}, {0, -1}, {4, 2}, {9, 6}, {12, 8}, {14, 10}, {14, 10}};
    constexpr int bishop[14][2] = {{-9, -11}, {-4, -6}, {1, 0},   {6, 4},   {12, 10}, {17, 15}, {22, 20},
                                   {25, 23},  {27, 25}, {28, 26}, {29, 27}, {30, 28}, {30, 28}, {31, 29}};
    constexpr int rook[15][2] = {{-7, -14}, {-5, -7}, {-3, -1}, {0, 5},   {1, 11},  {3, 17},  {5, 24}, {7, 30},
                                 {8, 37},   {10, 41}, {10, 43}, {10, 44}, {11, 45}, {11, 45}, {12, 46}};
    constexpr int queenRaw[QUEEN_RAW_ENTRIES][2] = {{-10, -18}, {-8, -13}, {-6, -7}, {-3, -2}, {-1, 3},
                                                    {1, 8},     {3, 13},   {5, 19},  {8, 23},  {10, 27},
                                                    {12, 32},   {15, 34},  {16, 35}, {17, 35}, {18, 35}};
    // The knight, bishop and rook numbers are already in final units and are packed unscaled; only
    // the queen's go through the raw scale.
    for (int i = 0; i < 9; ++i) knightMobility[i] = packScore(knight[i][0], knight[i][1]);
    for (int i = 0; i < 14; ++i) bishopMobility[i] = packScore(bishop[i][0], bishop[i][1]);
    for (int i = 0; i < 15; ++i) rookMobility[i] = packScore(rook[i][0], rook[i][1]);
    for (int i = 0; i < 28; ++i) {
        // Reading queenRaw past its 15 entries would be out of bounds, so higher counts use the
        // fixed pair. Raw 20 and 35 scale to 7 and 13, the same as entry 14, so the score is level
        // from there up to 27.
        const int mg = i < QUEEN_RAW_ENTRIES ? queenRaw[i][0] : QUEEN_RAW_OPENING_BEYOND;
        const int eg = i < QUEEN_RAW_ENTRIES ? queenRaw[i][1] : QUEEN_RAW_ENDGAME_BEYOND;
        queenMobility[i] = packScore(mg * RAW_SCALE_NUMERATOR / RAW_SCALE_DENOMINATOR,
                                     eg * RAW_SCALE_NUMERATOR / RAW_SCALE_DENOMINATOR);
    }
}

}  // namespace

// Rebuilds the whole of pieceSquareTable from the raw tables and the current material values. A
// later change to a material value shows in the table only after this runs again.
void initPieceSquareTables()
{
    // Zero-initialised because all 16 codes are packed at the end, including any that no row
    // fills.
    int opening[16][64] = {};
    int endgame[16][64] = {};
    struct PieceRows {
        Piece code;
        const RawTable* opening;
        const RawTable* endgame;
        int materialOpening;
        int materialEndgame;
    };
    const PieceRows rows[6] = {
        {WHITE_PAWN, &pawnOpeningRaw, &pawnEndgameRaw, PAWN_OPENING_MATERIAL, PAWN_ENDGAME_MATERIAL},
        {WHITE_KNIGHT, &knightOpeningRaw, &knightEndgameRaw, valueKnightOpening, valueKnightEndgame},
        {WHITE_BISHOP, &bishopOpeningRaw, &bishopEndgameRaw, valueBishopOpening, valueBishopEndgame},
        {WHITE_ROOK, &rookOpeningRaw, &rookEndgameRaw, valueRookOpening, valueRookEndgame},
        {WHITE_QUEEN, &queenOpeningRaw, &queenEndgameRaw, valueQueenOpening, valueQueenEndgame},
        {WHITE_KING, &kingOpeningRaw, &kingEndgameRaw, 0, 0},
    };
    for (const PieceRows& row : rows)
        for (Square s = 0; s < 64; ++s) {
            // A white pawn on E2 reads raw 14, so its opening value is 1400 / 256 = 5 plus 88,
            // which is 93. Its endgame value is -800 / 256 = -3 plus 112, which is 109.
            opening[row.code][s] = rawValue(*row.opening, s) * RAW_SCALE_NUMERATOR / RAW_SCALE_DENOMINATOR +
                                   row.materialOpening;
            endgame[row.code][s] = rawValue(*row.endgame, s) * RAW_SCALE_NUMERATOR / RAW_SCALE_DENOMINATOR +
                                   row.materialEndgame;
        }
    for (Piece code = WHITE_KING; code <= WHITE_QUEEN; code += 2)
        for (Square s = 0; s < 64; ++s) {
            // Black's values are white's on the flipped square, with the sign unchanged. Material
            // is therefore positive for both colours, and the reader has to account for the side.
            opening[code + 1][s] = opening[code][s ^ 56];
            endgame[code + 1][s] = endgame[code][s ^ 56];
        }
    for (Piece code = 0; code < 16; ++code)
        for (Square s = 0; s < 64; ++s) pieceSquareTable[code][s] = packScore(opening[code][s], endgame[code][s]);
}

// The square law holds at first: index 10 gives 12 and index 50 gives 300. From index 53 the step
// limit takes over, as 337 is cut to 324 + 12 = 336, and the curve then rises in a straight line.
void initKingSafetyCurve()
{
    kingSafetyCurve[0] = 0;
    for (int i = 1; i < KING_SAFETY_CURVE_SIZE; ++i) {
        const int v = CURVE_PER_INDEX_SQUARED * i * i / CURVE_DIVISOR;
        kingSafetyCurve[i] = std::min(v, kingSafetyCurve[i - 1] + CURVE_MAX_STEP);
    }
    // The line reaches 492 at index 66 and would be 504 at 67, so entries from 67 on are all 500.
    for (int& v : kingSafetyCurve) v = std::min(v, CURVE_CAP);
}

void initializeEvaluationTables()
{
    initSingleMasks();
    initSquareMasks();
    initMopUpTables();
    initPieceSquareTables();
    initKingPawnSources();
    initKingSafetyCurve();
    initAreas();
    initThreatTables();
    // Must come after initSquareMasks, because it builds its area from fileAheadMask and would
    // otherwise find only empty masks.
    initPawnAreas();
    buildMaterialTable();
    initSquareWeights();
    initMobilityTables();
}
