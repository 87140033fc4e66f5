#include "tablebase/probe.h"

#include "board/bitboard.h"
#include "tablebase/block_cache.h"
#include "tablebase/descriptor.h"
#include "tablebase/index_interface.h"
#include "tablebase/registry.h"

namespace {

constexpr int KPPKP_ID = 36;
// kppkp with Black to move: losses in 127 moves, which one byte cannot hold.
constexpr UINT64 KPPKP_LONG_LOSSES[] = {56802428, 56811076, 56849992, 56858640, 59592489, 67775659, 71071628};
constexpr int KPPKP_LONG_LOSS_VALUE = -32639;
constexpr int MEN_PER_GROUP = 3;
// Stored values beyond this many moves are no distance any table holds;
// they read as unknown rather than as scores outside the mate range.
constexpr int MAX_TABLE_DISTANCE = 500;
// Stored values count moves from two origins: v > 0 mates in
// WIN_ORIGIN - v moves, v < 0 is mated in v - LOSS_ORIGIN moves. The win
// origin has the value of TB_VALUE_UNKNOWN, but not its meaning: no table
// stores a mate in 0, so the marker takes that place.
constexpr int WIN_ORIGIN = 32767;
constexpr int LOSS_ORIGIN = -32766;  // mated now

// Pawn, knight, bishop, rook, queen: the order must match MaterialCounts, because the group number
// is also the index into the counts.
constexpr int PIECE_OF_GROUP[MATERIAL_KINDS] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
constexpr int SLOT_OF_GROUP[MATERIAL_KINDS] = {PIECE_SLOT_PAWNS, PIECE_SLOT_KNIGHTS, PIECE_SLOT_BISHOPS,
                                               PIECE_SLOT_ROOKS, PIECE_SLOT_QUEENS};

// Wins are 32767 minus the moves to mate, losses -32766 plus the moves to being mated. Byte 126
// becomes 32766, mate in 1; -126 becomes -32766, mated in 0. The bytes -128 (mate in 127) and -127
// (mated in 126) do not fit the general rule and are mapped by hand.
int widenByte(int b)
{
    if (b == 0) return 0;
    if (b == 127) return TB_VALUE_UNKNOWN;
    if (b == -128) return 32640;
    if (b == -127) return -32640;
    return b > 0 ? b + 32640 : b - 32640;
}

// Two-byte values: only distances a table can hold.
bool isSaneValue(int v)
{
    if (v == 0 || v == TB_VALUE_UNKNOWN) return true;
    if (v > 0) return WIN_ORIGIN - v <= MAX_TABLE_DISTANCE;
    return v >= LOSS_ORIGIN && v - LOSS_ORIGIN <= MAX_TABLE_DISTANCE;
}

// The en-passant square the index sees: TB_NO_EP unless a pawn of the side
// to move can take; -1 when the square cannot be real (wrong rank, occupied,
// no pawn that just passed it, its start square not empty).
int enPassantArgument(const Position* position)
{
    const int square = position->enPassantSquare;
    if (square == NO_SQUARE) return TB_NO_EP;
    if (square < 0 || square > 63) return -1;
    const Color mover = position->activeColor;
    const Color other = getOpponent(mover);
    // The opponent's pawn attacks from the target square are the squares a capturing pawn would
    // stand on: for d6 with White to move, c5 and e5. This comes before the checks below, so a
    // square nobody can take on gives TB_NO_EP even if it is not real.
    if ((pieceAttacks[PAWN + other][square] & position->pieceBitboards[PAWN + mover]) == 0) return TB_NO_EP;
    const int forward = mover == WHITE ? 8 : -8;
    // The rank test comes first and keeps square + forward and square - forward on the board. For
    // d6 with White to move, d7 must be empty and d5 must hold a black pawn.
    const bool real = rankOf(square) == (mover == WHITE ? 5 : 2) && position->board[square] == NO_PIECE &&
                      position->board[square + forward] == NO_PIECE &&
                      position->board[square - forward] == PAWN + other;
    return real ? square : -1;
}

// Positions the index functions can number: one king a side, kings apart,
// no pawn on the first or last rank, at most three men of a kind.
bool isIndexable(const Position* position)
{
    for (Color c = WHITE; c <= BLACK; ++c) {
        const Bitboard king = position->pieceBitboards[KING + c];
        // The square lists take kingSquare, so it has to agree with the bitboard.
        if (countSquares(king) != 1 || !isSquareSet(king, position->kingSquare[c])) return false;
        for (int group = 0; group < MATERIAL_KINDS; ++group)
            if (countSquares(position->pieceBitboards[PIECE_OF_GROUP[group] + c]) > MEN_PER_GROUP) return false;
    }
    // Touching kings have no number in the king-pair tables.
    if (squareDistance[position->kingSquare[WHITE]][position->kingSquare[BLACK]] <= 1) return false;
    const Bitboard pawns = position->pieceBitboards[WHITE_PAWN] | position->pieceBitboards[BLACK_PAWN];
    return (pawns & (rankMask[0] | rankMask[7])) == 0;
}

// The squares of the set, highest first, into consecutive slots.
void collectSquares(Bitboard set, int* count, std::int32_t* slots)
{
    // No bound is checked here; for probes, isIndexable has already limited a group to three men.
    int n = 0;
    while (set != 0) slots[n++] = popHighestSquare(&set);
    *count = n;
}

}  // namespace

int readTableValue(int id, int side, UINT64 index)
{
    const TablebaseDescriptor* table = &tablebaseDescriptors[id];
    side = storedSide(table, side);
    if (cacheSlotCount == 0 || table->cacheBuckets[side] == nullptr) return TB_VALUE_UNKNOWN;
    // Numbers past the stored entries belong to no legal position.
    if (index >= UINT64(table->entryCount[side])) return TB_VALUE_UNKNOWN;
    if (table->flags & TB_TWO_BYTE) {
        // Half as many entries as bytes to a block.
        const unsigned block = unsigned(index >> (TB_LOG2_BLOCK_SIZE - 1));
        const unsigned offset = 2 * unsigned(index & (TB_BLOCK_SIZE / 2 - 1));
        const int lo = readCachedByte(id, side, block, offset);
        if (lo == TB_VALUE_UNKNOWN) return lo;
        const int hi = readCachedByte(id, side, block, offset + 1);
        if (hi == TB_VALUE_UNKNOWN) return hi;
        const int v = hi * 256 + (lo & 255);
        return isSaneValue(v) ? v : TB_VALUE_UNKNOWN;
    }
    if (id == KPPKP_ID && side == 1) {
        for (UINT64 entry : KPPKP_LONG_LOSSES)
            if (index == entry) return KPPKP_LONG_LOSS_VALUE;
    }
    const int b = readCachedByte(id, side, unsigned(index >> TB_LOG2_BLOCK_SIZE),
                                 unsigned(index & (TB_BLOCK_SIZE - 1)));
    return b == TB_VALUE_UNKNOWN ? b : widenByte(b);
}

int probeTablebase(const Position* position)
{
    if (!isIndexable(position)) return TB_NO_SCORE;
    const int ep = enPassantArgument(position);
    if (ep < 0) return TB_NO_SCORE;

    std::int32_t lists[2][16] = {};
    MaterialCounts counts;
    for (Color c = WHITE; c <= BLACK; ++c) {
        for (int group = 0; group < MATERIAL_KINDS; ++group)
            collectSquares(position->pieceBitboards[PIECE_OF_GROUP[group] + c], &counts[c * MATERIAL_KINDS + group],
                           &lists[c][SLOT_OF_GROUP[group]]);
        lists[c][PIECE_SLOT_KING] = position->kingSquare[c];
    }
    int id = lookupMaterial(&counts);
    if (id == 0) return TB_NO_SCORE;
    int side = position->activeColor;
    const std::int32_t* first = lists[WHITE];
    const std::int32_t* second = lists[BLACK];
    int invert = 0;
    if (id < 0) {
        id = -id;
        side = getOpponent(side);
        first = lists[BLACK];
        second = lists[WHITE];
        invert = 1;
    }

    lockTablebases();
    if (!hasTableSide(id, side)) {
        unlockTablebases();
        return TB_NO_SCORE;
    }
    const UINT64 index = tablebaseDescriptors[id].indexFunction[side](first, second, ep, invert);
    const int v = readTableValue(id, side, index);
    unlockTablebases();

    if (v == TB_VALUE_UNKNOWN) return TB_NO_SCORE;
    if (v == 0) return 0;
    return v > 0 ? tablebaseScore(WIN_ORIGIN - v) : tablebaseScore(LOSS_ORIGIN - v);
}
