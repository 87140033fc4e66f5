#ifndef CORVINA_TABLEBASE_INDEX_POSITION_H
#define CORVINA_TABLEBASE_INDEX_POSITION_H

// The index function template. The layout of a signature (which men lead,
// which give digits in what order, the board) is worked out at compile
// time; what runs is table lookups and arithmetic.
#include <cstdint>

#include "corvina.h"
#include "tablebase/en_passant_codes.h"
#include "tablebase/index_enumerators.h"
#include "tablebase/index_functions.h"
#include "tablebase/index_layout.h"
#include "tablebase/index_tables.h"

template <SignatureName Name, int Side>
UINT64 indexPosition(const std::int32_t* white, const std::int32_t* black, int epSquare, int invert)
{
    using namespace index_layout;
    static constexpr Layout L = makeLayout(Name.text, Side);
    if constexpr (L.mirroredMember) {
        // 1. One file serves both sides: Black to move is White to move with
        // the colours swapped and the ranks mirrored.
        return indexPosition<Name, 0>(black, white, epSquare, 1 - invert);
    } else {
        const std::int32_t* sides[2] = {white, black};
        const std::int32_t* mover = sides[Side];
        const std::int32_t* other = sides[1 - Side];

        // 2. Bring the mover's king to files a-d (and into the a1-d1-d4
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
        auto norm = [&](int s) {
            if constexpr (L.pawns) return s ^ mask;
            else return map[s ^ mask];
        };
        const int k1 = norm(mover[PIECE_SLOT_KING]);
        const int k2 = norm(other[PIECE_SLOT_KING]);

        // 3. Both sides' men by colour, kind and place in the group, normalised.
        int squares[2][6][3];
        unrolled<L.allCount>([&](auto i) {
            constexpr ManRef r = L.all[i];
            squares[r.colour][r.kind][r.index] = norm(sides[r.colour][slotOfKind(r.kind) + r.index]);
        });

        // 4. A position with an en-passant capture has numbers of its own.
        if constexpr (L.enPassant) {
            if (epSquare != TB_NO_EP) {
                return indexEnPassantPosition<Name, Side>(k1, k2, squares, epSquare ^ mask);
            }
        } else {
            (void)epSquare;
        }

        // 5. The leading number.
        UINT64 entry;
        if constexpr (L.lead.count > 0) {
            int men[3];
            unrolled<L.lead.count>([&](auto i) {
                constexpr ManRef r = L.leadMen[i];
                men[i] = squares[r.colour][r.kind][r.index];
            });
            entry = enumerateMen<L.board, L.leadFlipped, L.lead>(k1, men, k2);
        } else {
            entry = UINT64(KING_PAIRS_462[k1][k2]);
        }

        // 6. The other side's digits. A pawn counts the mover's pawns
        // below it; a piece counts both kings, all the mover's men, all the
        // other side's pawns and the piece groups placed before its own.
        std::uint32_t digit[4] = {0, 0, 0, 0};
        unrolled<L.digitCount>([&](auto i) {
            constexpr int d = L.placeOrder[i];
            constexpr Group g = L.digit[d];
            int values[3] = {0, 0, 0};
            unrolled<g.count>([&](auto j) {
                const int s = squares[g.colour][g.kind][j];
                int below = 0;
                if constexpr (g.kind == PLACE_PAWN) {
                    unrolled<L.count[Side][PLACE_PAWN]>(
                        [&](auto q) { below += squares[Side][PLACE_PAWN][q] < s ? 1 : 0; });
                    values[j] = s - 8 - below;
                } else {
                    below = (k1 < s ? 1 : 0) + (k2 < s ? 1 : 0);
                    unrolled<L.basePlacedCount>([&](auto b) {
                        constexpr ManRef r = L.basePlaced[b];
                        below += squares[r.colour][r.kind][r.index] < s ? 1 : 0;
                    });
                    unrolled<i>([&](auto e) {
                        constexpr Group h = L.digit[L.placeOrder[e]];
                        if constexpr (h.kind != PLACE_PAWN)
                            unrolled<h.count>([&](auto q) { below += squares[h.colour][h.kind][q] < s ? 1 : 0; });
                    });
                    values[j] = s - below;
                }
            });
            digit[d] = groupValue(values, g.count);
        });

        // 7. Mixed radix, most significant first.
        unrolled<L.digitCount>([&](auto i) { entry = entry * UINT64(L.digitRange[i]) + digit[i]; });
        return entry;
    }
}

#endif
