/*
 * Fills the global board tables: distances, masks, 16-bit scans, piece attacks, lines between
 * squares, castling targets and the magic tables of the sliders. initializeBitboard works in steps
 * that build on each other: single-square bits come before the sets made from them, empty-board
 * attacks before the lines between squares, and each square's magic record before the compact
 * lookup drawn from it. Slow ray walks supply the slider attacks, so the fast tables repeat their
 * results. Some loops only add bits and rely on globals starting at zero, so the filling must
 * happen once, before the tables are read.
 */
#include "board/bitboard.h"

#include <cstdlib>

int fileDistance[64][64];
int rankDistance[64][64];
int squareDistance[64][64];
int taxiDistance[64][64];
int colorCastlingRights[2];

Bitboard squareBit[64];
Bitboard squareClearBit[64];
std::int8_t highestBit16[65536];
std::int8_t lowestBit16[65536];
std::uint8_t bitCount16[65536];
std::uint8_t fileSet16[65536];
// The first index is the largest distance allowed, and the sets are cumulative. Taxi distances run
// from 0 to 14 (a1 to h8 is 7 + 7), king distances from 0 to 7.
Bitboard squaresWithinTaxiDistance[15][64];
Bitboard squaresWithinDistance[8][64];
Bitboard fileRangeMask[8][8];
Bitboard pieceAttacks[16][64];
Bitboard filesEast[64];
Bitboard filesWest[64];
Bitboard ranksBehind[2][64];
Bitboard ranksAhead[2][64];
SquareList bitListTable[4][65536];
Bitboard squaresBetween[64][64];
// The first index is the square being looked past, the second the viewpoint: [D4][A1] holds e5,
// f6, g7 and h8. Swapping the indexes gives a different set, unlike squaresBetween.
Bitboard squaresBehind[64][64];
// Indexed by colour, castling rights and the occupancy of the back rank, with the a file in bit 0.
Bitboard castlingTargets[2][16][256];
RookMagic rookAttackTable[64];
BishopMagic bishopAttackTable[64];
SliderLookup rookLookup[64];
SliderLookup bishopLookup[64];

namespace {

// Distinct attack sets over all squares: 4900 for rooks, 1428 for bishops,
// and per square the empty set of the unused entries.
constexpr int ROOK_SET_COUNT = 4900 + 64;
constexpr int BISHOP_SET_COUNT = 1428 + 64;
// One byte per magic index instead of an eight-byte set: the rook numbers take 64 * 4096 bytes,
// 256 KiB, where full bitboards would take 2 MiB. The sizes follow from the shifts: 64 - 52 = 12
// index bits give 4096 entries, 64 - 55 = 9 give 512.
std::uint8_t rookSetNumbers[64][4096];
std::uint8_t bishopSetNumbers[64][512];
Bitboard rookSets[ROOK_SET_COUNT];
Bitboard bishopSets[BISHOP_SET_COUNT];

// Numbers the distinct entries of one record in order of first appearance.
template <typename Record, std::size_t Entries>
bool fillSliderLookup(SliderLookup* lookup, const Record& record, std::uint8_t (&numbers)[Entries], Bitboard* sets,
                      int* used, int capacity)
{
    lookup->mask = record.mask;
    lookup->magic = record.magic;
    lookup->setNumber = numbers;
    // The squares share one array: this square's sets begin at the first free place, and its set
    // numbers count from there, not from the start of the array.
    lookup->sets = sets + *used;
    int count = 0;
    // Runs over all entries, including those no occupancy maps to. These hold zero and so share
    // one number for the empty set.
    for (std::size_t i = 0; i < Entries; ++i) {
        int n = 0;
        while (n < count && lookup->sets[n] != record.attacks[i]) ++n;
        if (n == count) {
            // Checked before the new set is stored: a 257th set would need number 256, which does
            // not fit in a byte, and a full array would be written past its end.
            if (count == 256 || *used + count == capacity) return false;
            sets[*used + count++] = record.attacks[i];
        }
        numbers[i] = std::uint8_t(n);
    }
    *used += count;
    return true;
}

// Multipliers made by tools/find_magics (fixed seed); indexes use the fixed
// shifts 52 and 55.
constexpr UINT64 rookMagics[64] = {
    0x0180001440006180ULL, 0x8334028101402000ULL, 0x022000102C108950ULL, 0x7018002650081000ULL, 0x9020010010080208ULL,
    0x8048021004000104ULL, 0xA080020001004080ULL, 0x8B0000E040870002ULL, 0x0340041020084000ULL, 0x0000A80010180210ULL,
    0x0A0012020400A000ULL, 0x5040602800020020ULL, 0x0284004030040006ULL, 0x0015200155800210ULL, 0x4000280051020081ULL,
    0x8000108100002240ULL, 0x4200100480900810ULL, 0x200220244C400401ULL, 0x1059052010100800ULL, 0x44000A0004020220ULL,
    0x1000020801380004ULL, 0x40000080040001C1ULL, 0xA002880084026681ULL, 0x0020003000810840ULL, 0x00A0086004001000ULL,
    0x000E002021000804ULL, 0x5282185060002006ULL, 0x1006040200100850ULL, 0x0410B50008020400ULL, 0x2A00040100010002ULL,
    0x2820420009301021ULL, 0x9046038440002108ULL, 0x4210208200084100ULL, 0x4832004624400010ULL, 0x000018010800C201ULL,
    0x0041000431801880ULL, 0x40A0010027507800ULL, 0x0020140120140088ULL, 0x8011080040082008ULL, 0x0A00008200400520ULL,
    0x0080800040210010ULL, 0x141311014800080AULL, 0x4A08000804006001ULL, 0x1020030008008888ULL, 0x0205020C10A00800ULL,
    0x0020101A00120043ULL, 0x40044C2280C04404ULL, 0x100000C401A00810ULL, 0x8008898020415200ULL, 0x42C2008440001402ULL,
    0xC020480100211460ULL, 0x0000100003002100ULL, 0x100900488D020100ULL, 0x8040012084020018ULL, 0x0150410400821020ULL,
    0x480820C880248A00ULL, 0x2088231100438001ULL, 0x208050C000102009ULL, 0x4060042008820C42ULL, 0x1040604004904882ULL,
    0x1100E00200440312ULL, 0x0100051054080082ULL, 0x1900226800500084ULL, 0x2014204400802102ULL,
};
constexpr UINT64 bishopMagics[64] = {
    0x4010010420820144ULL, 0x4101294600212100ULL, 0x8022000818804024ULL, 0x0404048815003000ULL, 0x0003082800808021ULL,
    0x10090310E0200000ULL, 0x0802011101011008ULL, 0x024D002200208800ULL, 0x0000220250101100ULL, 0x2020052040102782ULL,
    0x0092080093000802ULL, 0x1001203008600010ULL, 0x00100A0282403800ULL, 0x0004088053004020ULL, 0x00082008040420D4ULL,
    0x1470042024002801ULL, 0x0004000212700094ULL, 0x0406002030852200ULL, 0x0088000080840442ULL, 0xB010820800900202ULL,
    0x0801000022202012ULL, 0x1001000010025004ULL, 0x0610100100402A0AULL, 0x4802200281940400ULL, 0x00900280C0880028ULL,
    0x0000899220081140ULL, 0x1090808028002100ULL, 0x0885080165004100ULL, 0x5409009001014008ULL, 0x4004404200900300ULL,
    0x0008004000882C00ULL, 0x0800409000080500ULL, 0x4000816080044201ULL, 0x04042018000C0480ULL, 0x0040082204040400ULL,
    0x0000A40100100B00ULL, 0x02004080202A0200ULL, 0x401C001420D01000ULL, 0x0882004010144401ULL, 0x0000428080061C00ULL,
    0x0000100404200300ULL, 0x002005028200A080ULL, 0x1002000844000110ULL, 0x0040C01048040D80ULL, 0x0018880024800040ULL,
    0x0000A09000800500ULL, 0x0302184914001020ULL, 0x2204008284142088ULL, 0x5002110C42004061ULL, 0x41800844508801A0ULL,
    0x00000008460800C4ULL, 0x0401800010808888ULL, 0x623A000821010402ULL, 0x0000124408042001ULL, 0x1000810103040041ULL,
    0x50620118C2020140ULL, 0x0006020896004001ULL, 0x0080002E40220440ULL, 0x1008000882180108ULL, 0x00001000A240AE00ULL,
    0x80148000A1409046ULL, 0x0000000042108106ULL, 0x0010400A08102004ULL, 0x00120350C2602050ULL,
};

constexpr int rookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int bishopSteps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Squares along four rays up to and including the first occupied square.
Bitboard slideAttacks(Square s, Bitboard occupied, const int (*steps)[2])
{
    // The walk starts one step away from s, so a bit for s itself in occupied has no effect.
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        int f = fileOf(s) + steps[d][0], r = rankOf(s) + steps[d][1];
        for (; onBoard(f, r); f += steps[d][0], r += steps[d][1]) {
            const Bitboard bit = Bitboard(1) << makeSquare(f, r);
            result |= bit;
            // Tested after the square has been added, so the blocker itself counts as attacked,
            // whatever its colour. A rook on a1 with a man on a4 gets a2, a3 and a4 on that file.
            if (occupied & bit) break;
        }
    }
    return result;
}

Bitboard stepAttacks(Square s, const int (*steps)[2], int count)
{
    Bitboard result = 0;
    for (int i = 0; i < count; ++i) {
        const int f = fileOf(s) + steps[i][0], r = rankOf(s) + steps[i][1];
        // Working with file and rank rather than square numbers keeps a step from the h file from
        // wrapping round to the a file.
        if (onBoard(f, r)) result |= Bitboard(1) << makeSquare(f, r);
    }
    return result;
}

// Squares whose occupancy can change the attacks. A man on the last square of a ray shortens
// nothing, so edges are dropped, except an edge the slider itself stands on: a rook on a1 keeps a2
// to a7 and b1 to g1, 12 squares, which matches the 4096 entries.
Bitboard magicMask(Square s, const int (*steps)[2])
{
    Bitboard edges = 0;
    if (fileOf(s) != 0) edges |= fileMask[0];
    if (fileOf(s) != 7) edges |= fileMask[7];
    if (rankOf(s) != 0) edges |= rankMask[0];
    if (rankOf(s) != 7) edges |= rankMask[7];
    return slideAttacks(s, 0, steps) & ~edges;
}

template <typename Record, int Shift>
void fillMagicRecord(Record* record, Square s, Bitboard mask, UINT64 magic, const int (*steps)[2])
{
    record->mask = mask;
    record->magic = magic;
    // Entries that no subset reaches must be zero, because fillSliderLookup reads them all.
    for (auto& a : record->attacks) a = 0;
    Bitboard subset = 0;
    do {  // every subset of the mask
        // Two subsets may share an entry only if their attacks are equal; otherwise the later one
        // would overwrite the earlier. The multiplier for each square has to guarantee this, so it
        // must match the mask and the shift.
        record->attacks[(subset * magic) >> Shift] = slideAttacks(s, subset, steps);
        // Steps to the next subset by letting the borrow run through the bits outside the mask.
        // For mask 101 the order is 000, 001, 100, 101 and then 000 again, which ends the loop;
        // the test stands at the end because the empty subset is also the first.
        subset = (subset - mask) & mask;
    } while (subset != 0);
}

}  // namespace

void initializeDistanceTables()
{
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            fileDistance[a][b] = std::abs(fileOf(a) - fileOf(b));
            rankDistance[a][b] = std::abs(rankOf(a) - rankOf(b));
            // The larger of the two distances is the number of king moves on an empty board; a1 to
            // b3 gives 2, while its taxi distance is 3.
            squareDistance[a][b] = fileDistance[a][b] > rankDistance[a][b] ? fileDistance[a][b] : rankDistance[a][b];
            taxiDistance[a][b] = fileDistance[a][b] + rankDistance[a][b];
        }
    colorCastlingRights[WHITE] = WHITE_SHORT | WHITE_LONG;
    colorCastlingRights[BLACK] = BLACK_SHORT | BLACK_LONG;
}

int initializeBitboard()
{
    static bool initialized = false;
    // Later calls return at once and leave the tables as they are.
    if (initialized) return 0;
    initialized = true;
    // 1. Distances (the program's start-up may have filled them already).
    if (squareDistance[A1][H8] != 7) initializeDistanceTables();

    // 2. One square's bit and its complement.
    for (Square s = 0; s < 64; ++s) {
        squareBit[s] = Bitboard(1) << s;
        squareClearBit[s] = ~squareBit[s];
    }

    // 3. The 16-bit scans and counts.
    for (int v = 0; v < 65536; ++v) {
        // The 16-bit value is widened to 32 bits, hence 31 minus the leading zeros: 0x0012 has 27
        // of them, giving bit 4. Zero has no highest or lowest bit and gives -1.
        highestBit16[v] = std::int8_t(v ? 31 - std::countl_zero(std::uint32_t(v)) : -1);
        lowestBit16[v] = std::int8_t(v ? std::countr_zero(std::uint32_t(v)) : -1);
        bitCount16[v] = std::uint8_t(std::popcount(std::uint32_t(v)));
        // Folds two ranks onto one set of files: 0x0180, the h file of the lower rank and the a
        // file of the upper, gives 0x81.
        fileSet16[v] = std::uint8_t((v | v >> 8) & 0xFF);
    }

    // 4. The squares within each distance of a square.
    for (Square s = 0; s < 64; ++s)
        for (Square t = 0; t < 64; ++t) {
            // Adds t to the set of its own distance and to every larger one. For a1 and b2 that is
            // taxi distances 2 to 14, and king distances 1 to 7 in the next line. Distance 0 holds
            // just the square itself.
            for (int d = taxiDistance[s][t]; d <= 14; ++d) squaresWithinTaxiDistance[d][s] |= squareBit[t];
            for (int d = squareDistance[s][t]; d <= 7; ++d) squaresWithinDistance[d][s] |= squareBit[t];
        }

    // 5. The files between two files, both included.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            fileRangeMask[i][j] = 0;
            // The bounds are ordered first, so the mask is the same for [i][j] and [j][i], and
            // equal indexes give a single file.
            for (int f = i < j ? i : j; f <= (i < j ? j : i); ++f) fileRangeMask[i][j] |= fileMask[f];
        }

    // 6. Piece attacks on an empty board.
    static constexpr int kingSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static constexpr int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static constexpr int whitePawnSteps[2][2] = {{-1, 1}, {1, 1}};
    static constexpr int blackPawnSteps[2][2] = {{-1, -1}, {1, -1}};
    for (Square s = 0; s < 64; ++s) {
        pieceAttacks[KING][s] = stepAttacks(s, kingSteps, 8);
        pieceAttacks[ROOK][s] = slideAttacks(s, 0, rookSteps);
        pieceAttacks[BISHOP][s] = slideAttacks(s, 0, bishopSteps);
        pieceAttacks[QUEEN][s] = pieceAttacks[ROOK][s] | pieceAttacks[BISHOP][s];
        pieceAttacks[KNIGHT][s] = stepAttacks(s, knightSteps, 8);
        // Pawn entries hold the two capture squares only, not the advances, and are the ones that
        // need a separate table for each colour.
        pieceAttacks[WHITE_PAWN][s] = stepAttacks(s, whitePawnSteps, 2);
        pieceAttacks[BLACK_PAWN][s] = stepAttacks(s, blackPawnSteps, 2);
    }

    // 7. The squares between two squares on a line, and those behind the second.
    for (Square a = 0; a < 64; ++a)
        for (Square b = 0; b < 64; ++b) {
            squaresBetween[a][b] = 0;
            squaresBehind[a][b] = 0;
        }
    for (Square a = 0; a < 64; ++a) {
        // Queen attacks on an empty board are exactly the squares sharing a rank, file or diagonal
        // with a. Other pairs keep the empty sets written above.
        Bitboard targets = pieceAttacks[QUEEN][a];
        while (targets) {
            const Square b = popLowestSquare(&targets);
            // The sign of each difference, so that (df, dr) is a single step from a towards b.
            const int df = (fileOf(b) > fileOf(a)) - (fileOf(b) < fileOf(a));
            const int dr = (rankOf(b) > rankOf(a)) - (rankOf(b) < rankOf(a));
            int f = fileOf(a) + df, r = rankOf(a) + dr;
            // Starts after a and stops before b, so both ends are left out: a1 and d4 give b2 and
            // c3, neighbours give nothing. It is sure to meet b because the two share a line.
            for (; makeSquare(f, r) != b; f += df, r += dr) squaresBetween[a][b] |= squareBit[makeSquare(f, r)];
            // Beyond b, seen from a.
            for (f = fileOf(b) + df, r = rankOf(b) + dr; onBoard(f, r); f += df, r += dr)
                squaresBehind[b][a] |= squareBit[makeSquare(f, r)];
        }
    }

    // 8. Castling targets by rights and the occupancy of the back rank.
    for (int rights = 0; rights < 16; ++rights)
        for (int occupancy = 0; occupancy < 256; ++occupancy) {
            // Only empty squares are checked here; whether the king would stand on or cross an
            // attacked square has to be tested elsewhere.
            const bool shortFree = (occupancy & 0x60) == 0;  // f and g files
            // The b file must be empty too: the king does not cross it, but the rook does.
            const bool longFree = (occupancy & 0x0E) == 0;   // b, c and d files
            Bitboard white = 0, black = 0;
            if ((rights & WHITE_SHORT) && shortFree) white |= squareBit[G1];
            if ((rights & WHITE_LONG) && longFree) white |= squareBit[C1];
            if ((rights & BLACK_SHORT) && shortFree) black |= squareBit[G8];
            if ((rights & BLACK_LONG) && longFree) black |= squareBit[C8];
            castlingTargets[WHITE][rights][occupancy] = white;
            castlingTargets[BLACK][rights][occupancy] = black;
        }

    // 9. The files east and west of a square, the ranks behind and ahead of it.
    for (Square s = 0; s < 64; ++s) {
        filesEast[s] = filesWest[s] = 0;
        ranksBehind[WHITE][s] = ranksAhead[WHITE][s] = 0;
        for (int f = 0; f < 8; ++f) {
            if (f > fileOf(s)) filesEast[s] |= fileMask[f];
            if (f < fileOf(s)) filesWest[s] |= fileMask[f];
        }
        for (int r = 0; r < 8; ++r) {
            if (r < rankOf(s)) ranksBehind[WHITE][s] |= rankMask[r];
            if (r > rankOf(s)) ranksAhead[WHITE][s] |= rankMask[r];
        }
        // Black looks down the board, so its two sets are White's exchanged. This can only be done
        // once the loop above has completed White's.
        ranksBehind[BLACK][s] = ranksAhead[WHITE][s];
        ranksAhead[BLACK][s] = ranksBehind[WHITE][s];
    }

    // 10. The square lists of each 16-bit quarter of a set, highest first.
    for (int part = 0; part < 4; ++part)
        for (int v = 0; v < 65536; ++v) {
            // Squares are stored as full board numbers: part 1 with value 0x0005 gives 18, then
            // 16, and a count of 2.
            SquareList& list = bitListTable[part][v];
            list.count = 0;
            for (int bit = 15; bit >= 0; --bit)
                if (v & (1 << bit)) list.squares[list.count++] = std::uint8_t(16 * part + bit);
            // The padding value 0 is also the number of a1, so readers must go by count and not
            // look for an end mark.
            for (int i = list.count; i < 16; ++i) list.squares[i] = 0;
        }

    // 11. The magic records of the sliders and their compact lookups.
    int rookUsed = 0, bishopUsed = 0;
    for (Square s = 0; s < 64; ++s) {
        // Has to precede the lookup for the same square, which copies the mask and magic and
        // numbers the attacks found in this record.
        fillMagicRecord<RookMagic, ROOK_MAGIC_SHIFT>(&rookAttackTable[s], s, magicMask(s, rookSteps), rookMagics[s],
                                                     rookSteps);
        fillMagicRecord<BishopMagic, BISHOP_MAGIC_SHIFT>(&bishopAttackTable[s], s, magicMask(s, bishopSteps),
                                                         bishopMagics[s], bishopSteps);
        // The used counters carry over from square to square, placing each square's sets directly
        // after the previous one's. A set that does not fit ends the start-up with -1.
        if (!fillSliderLookup(&rookLookup[s], rookAttackTable[s], rookSetNumbers[s], rookSets, &rookUsed,
                              ROOK_SET_COUNT) ||
            !fillSliderLookup(&bishopLookup[s], bishopAttackTable[s], bishopSetNumbers[s], bishopSets, &bishopUsed,
                              BISHOP_SET_COUNT))
            return -1;
    }
    return 0;
}
