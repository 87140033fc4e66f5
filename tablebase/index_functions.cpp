/*
 * Sizes a table side from its layout, as the leading total times the digit ranges.
 */
#include "tablebase/index_functions.h"

std::int64_t indexRange(const char* signature, int side)
{
    using namespace index_layout;
    const Layout own = makeLayout(signature, side);
    // indexPosition numbers this Black side as White, so White's layout bounds it.
    const Layout l = own.mirroredMember ? makeLayout(signature, 0) : own;
    std::int64_t range = pieceTotal(l.board, l.lead.count, l.lead.kinds) * l.digitProduct;
    // Both sides have pawns here, hence board 1806.
    if (l.enPassant) range += pieceTotal(1806, l.epLead.count, l.epLead.kinds) * l.epDigitProduct * l.epInnerRange;
    return range;
}
