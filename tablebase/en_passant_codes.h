#ifndef CORVINA_TABLEBASE_EN_PASSANT_CODES_H
#define CORVINA_TABLEBASE_EN_PASSANT_CODES_H

// Positions with an en-passant capture get numbers of their own, behind all
// others in tables with a pawn on each side: the king pair, the mover's
// pieces, the other side's pieces, then the capture (14 codes, which fix
// the capturer, the target, the captured pawn and where it came from) and
// the remaining pawns.
#include <cstdint>

#include "corvina.h"
#include "tablebase/index_enumerators.h"
#include "tablebase/index_layout.h"
#include "tablebase/index_tables.h"

// The capture code plus the digits of the pawns not involved in the capture;
// all squares normalised. When two pawns can capture, the lower one is the
// capturer. Below 14 * C(44, moverCount - 1) * C(44 - moverCount + 1, otherCount - 1).
std::uint32_t enPassantInnerNumber(int side, const int* moverPawns, int moverCount, const int* otherPawns,
                                   int otherCount, int target);

// The en-passant branch of an index function: kings, men by colour and kind
// and the target square, all normalised.
template <SignatureName Name, int Side>
UINT64 indexEnPassantPosition(int k1, int k2, const int (&squares)[2][6][3], int target)
{
    using namespace index_layout;
    static constexpr Layout L = makeLayout(Name.text, Side);
    static_assert(L.enPassant);
    constexpr int other = 1 - Side;
    const int origin = Side == 0 ? target + 8 : target - 8;

    // The region starts behind every position without the capture right.
    const UINT64 regionStart = UINT64(enumeratorTotal<L.board, L.lead>()) * UINT64(L.digitProduct);

    UINT64 entry;
    if constexpr (L.epLead.count > 0) {
        int pieces[3] = {0, 0, 0};
        int n = 0;
        for (int k = 5; k >= 2; --k)
            for (int j = 0; j < L.count[Side][k]; ++j) pieces[n++] = squares[Side][k][j];
        entry = enumerateMen<1806, false, L.epLead>(k1, pieces, k2);
    } else {
        entry = UINT64(KING_PAIRS_1806[k1][k2]);
    }

    // The other side's pieces count the kings, every pawn, the mover's
    // pieces, the target and origin squares and earlier groups below them.
    int placed[12] = {k1, k2, target, origin};
    int placedCount = 4;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < L.count[c][PLACE_PAWN]; ++j) placed[placedCount++] = squares[c][PLACE_PAWN][j];
    for (int k = 2; k <= 5; ++k)
        for (int j = 0; j < L.count[Side][k]; ++j) placed[placedCount++] = squares[Side][k][j];
    for (int i = 0; i < L.epDigitCount; ++i) {
        const Group g = L.epDigit[i];
        int values[3] = {0, 0, 0};
        for (int j = 0; j < g.count; ++j) {
            const int s = squares[other][g.kind][j];
            values[j] = s - countBelow(s, placed, placedCount);
        }
        entry = entry * UINT64(L.epDigitRange[i]) + groupValue(values, g.count);
        for (int j = 0; j < g.count; ++j) placed[placedCount++] = squares[other][g.kind][j];
    }

    const std::uint32_t inner = enPassantInnerNumber(Side, squares[Side][PLACE_PAWN], L.count[Side][PLACE_PAWN],
                                                     squares[other][PLACE_PAWN], L.count[other][PLACE_PAWN], target);
    return regionStart + entry * UINT64(L.epInnerRange) + inner;
}

#endif
