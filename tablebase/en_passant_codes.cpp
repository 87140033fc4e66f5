#include "tablebase/en_passant_codes.h"

std::uint32_t enPassantInnerNumber(int side, const int* moverPawns, int moverCount, const int* otherPawns,
                                   int otherCount, int target)
{
    using index_layout::countBelow;
    using index_layout::groupValue;
    const int captured = side == 0 ? target - 8 : target + 8;
    const int origin = side == 0 ? target + 8 : target - 8;

    // The capturer: the lowest pawn of the mover that attacks the target.
    int capturer = -1;
    for (int i = 0; i < moverCount; ++i) {
        const int p = moverPawns[i];
        const bool attacks = side == 0 ? (target == p + 7 && (p & 7) != 0) || (target == p + 9 && (p & 7) != 7)
                                       : (target == p - 9 && (p & 7) != 0) || (target == p - 7 && (p & 7) != 7);
        if (attacks && (capturer < 0 || p < moverPawns[capturer])) capturer = i;
    }
    if (capturer < 0) capturer = 0;  // no capture there: a meaningless number, nothing worse
    const int a = moverPawns[capturer];
    const bool towardFileA = side == 0 ? target == a + 7 : target == a - 9;
    const std::uint32_t code = std::uint32_t(towardFileA ? (a & 7) - 1 : (a & 7) + 7);

    int fixed[8] = {a, captured, target, origin};
    int fixedCount = 4;

    // The mover's other pawns, then the other side's pawns but the captured one.
    int values[3] = {0, 0, 0};
    int n = 0;
    for (int i = 0; i < moverCount; ++i) {
        if (i == capturer) continue;
        values[n++] = moverPawns[i] - 8 - countBelow(moverPawns[i], fixed, 4);
    }
    const std::uint32_t moverDigit = n > 0 ? groupValue(values, n) : 0;
    const std::uint32_t moverRange = n == 0 ? 1 : n == 1 ? 44 : 946;
    for (int i = 0; i < moverCount; ++i)
        if (i != capturer) fixed[fixedCount++] = moverPawns[i];

    int skipped = otherCount - 1;  // the captured pawn, or the last when none stands there
    for (int i = 0; i < otherCount; ++i) {
        if (otherPawns[i] == captured) {
            skipped = i;
            break;
        }
    }
    n = 0;
    for (int i = 0; i < otherCount; ++i) {
        if (i == skipped) continue;
        values[n++] = otherPawns[i] - 8 - countBelow(otherPawns[i], fixed, fixedCount);
    }
    const std::uint32_t otherDigit = n > 0 ? groupValue(values, n) : 0;
    return code + 14 * (moverDigit + moverRange * otherDigit);
}
