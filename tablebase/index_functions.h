#ifndef CORVINA_TABLEBASE_INDEX_FUNCTIONS_H
#define CORVINA_TABLEBASE_INDEX_FUNCTIONS_H

// The entry numbers of the tables: one function per table and side to move,
// all instances of one template over the material signature. The layout of
// a signature (which men lead, which give digits in what order, the board)
// is worked out at compile time; what runs is table lookups and arithmetic.
#include <cstdint>

#include "corvina.h"
#include "tablebase/en_passant_codes.h"
#include "tablebase/index_enumerators.h"
#include "tablebase/index_interface.h"
#include "tablebase/index_layout.h"
#include "tablebase/index_tables.h"

// The number of values the index function of a signature can return for
// a side to move (0 White, 1 Black), the en-passant region included. Needs
// buildIndexTables.
std::int64_t indexRange(const char* signature, int side);

// Entry number of a position of signature Name with side Side to move.
template <SignatureName Name, int Side>
UINT64 indexPosition(const std::int32_t* white, const std::int32_t* black, int epSquare, int invert)
{
    using namespace index_layout;
    static constexpr Layout L = makeLayout(Name.text, Side);
    if constexpr (L.mirroredMember) {
        // One file serves both sides: Black to move is White to move with
        // the colours swapped and the ranks mirrored.
        return indexPosition<Name, 0>(black, white, epSquare, 1 - invert);
    } else {
        const std::int32_t* sides[2] = {white, black};
        const std::int32_t* mover = sides[Side];
        const std::int32_t* other = sides[1 - Side];

        // Step 1: bring the mover's king to files a-d (and into the a1-d1-d4
        // triangle on pawnless boards).
        int mask;
        const std::int32_t* map = IDENTITY_SQUARES.data();
        if constexpr (L.pawns) {
            mask = FILE_MIRROR_MASK[mover[PIECE_SLOT_KING]] ^ INVERT_MASK[invert & 1];
        } else {
            mask = QUADRANT_MASK[mover[PIECE_SLOT_KING]];
            const int k1 = mover[PIECE_SLOT_KING] ^ mask, k2 = other[PIECE_SLOT_KING] ^ mask;
            if (!(IN_TRIANGLE[k1] && (OFF_DIAGONAL[k1] || ON_OR_BELOW_DIAGONAL[k2]))) map = DIAGONAL_MIRROR.data();
        }
        auto norm = [&](int s) { return map[s ^ mask]; };
        const int k1 = norm(mover[PIECE_SLOT_KING]);
        const int k2 = norm(other[PIECE_SLOT_KING]);

        // Both sides' men by group, normalised.
        int squares[2][6][3] = {};
        for (int c = 0; c < 2; ++c)
            for (int k = 1; k <= 5; ++k)
                for (int j = 0; j < L.count[c][k]; ++j) squares[c][k][j] = norm(sides[c][slotOfKind(k) + j]);

        constexpr int moverPawns = L.count[Side][PLACE_PAWN];
        constexpr int otherPawns = L.count[1 - Side][PLACE_PAWN];

        if constexpr (L.enPassant) {
            if (epSquare != TB_NO_EP) {
                return indexEnPassantPosition<Name, Side>(k1, k2, squares, epSquare ^ mask);
            }
        } else {
            (void)epSquare;
        }

        // Step 2: the leading number.
        UINT64 entry;
        if constexpr (L.lead.count > 0) {
            int men[3] = {0, 0, 0};
            int n = 0;
            for (int k = 5; k >= 1; --k)
                for (int j = 0; j < L.count[L.leadColour][k]; ++j)
                    if (!L.leadIsOtherPawns || k == PLACE_PAWN) men[n++] = squares[L.leadColour][k][j];
            entry = enumerateMen<L.board, L.leadFlipped, L.lead>(k1, men, k2);
        } else {
            entry = UINT64(KING_PAIRS_462[k1][k2]);
        }

        // Step 3: the other side's digits. Placed men: both kings, all the
        // mover's men, all the other side's pawns, earlier piece groups.
        int placed[10] = {k1, k2};
        int placedCount = 2;
        for (int k = 1; k <= 5; ++k)
            for (int j = 0; j < L.count[Side][k]; ++j) placed[placedCount++] = squares[Side][k][j];
        for (int j = 0; j < otherPawns; ++j) placed[placedCount++] = squares[1 - Side][PLACE_PAWN][j];

        std::uint32_t digit[4] = {0, 0, 0, 0};
        for (int i = 0; i < L.digitCount; ++i) {
            const int d = L.placeOrder[i];
            const Group g = L.digit[d];
            int values[3] = {0, 0, 0};
            for (int j = 0; j < g.count; ++j) {
                const int s = squares[g.colour][g.kind][j];
                if (g.kind == PLACE_PAWN)
                    values[j] = s - 8 - countBelow(s, squares[Side][PLACE_PAWN], moverPawns);
                else
                    values[j] = s - countBelow(s, placed, placedCount);
            }
            digit[d] = groupValue(values, g.count);
            if (g.kind != PLACE_PAWN)
                for (int j = 0; j < g.count; ++j) placed[placedCount++] = squares[g.colour][g.kind][j];
        }

        // Step 4: mixed radix, most significant first.
        for (int i = 0; i < L.digitCount; ++i) entry = entry * UINT64(L.digitRange[i]) + digit[i];
        return entry;
    }
}

#endif
