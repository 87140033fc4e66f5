#include "search/evaluation_bitbase.h"

#include "board/bitboard.h"

int kpkIndex(const Position* pos)
{
    const Bitboard whitePawn = pos->pieceBitboards[WHITE_PAWN], blackPawn = pos->pieceBitboards[BLACK_PAWN];
    const int wp = whitePawn ? getLowestSquare(whitePawn) : 56;
    const int bp = blackPawn ? getLowestSquare(blackPawn) : 56;
    int K, k, P, p;
    if (pos->activeColor == WHITE) {
        K = pos->kingSquare[WHITE];
        k = pos->kingSquare[BLACK];
        P = wp;
        p = bp;
    } else {
        // seen from black, moving up: the board turned over (56 = no pawn stays)
        K = pos->kingSquare[BLACK] ^ 56;
        k = pos->kingSquare[WHITE] ^ 56;
        P = bp == 56 ? 56 : bp ^ 56;
        p = wp == 56 ? 56 : wp ^ 56;
    }
    if (fileOf(K) >= 4) {
        K ^= 7;
        k ^= 7;
        if (P != 56) P ^= 7;
        if (p != 56) p ^= 7;
    }
    return kpkBitIndex(K, k, P, p);
}

int kpkProbe(const Position* pos)
{
    const int index = kpkIndex(pos);
    // a pawn off ranks 2-7 cannot stand in a legal position; never read outside the table
    if (index < 0 || index >= KPK_WORDS * 64) return KPK_WIN;
    const int entry = int((kpkBitbase[index >> 6] >> (index & 63)) & 3);
    return entry == 0 ? 0 : entry == 1 ? KPK_WIN : -KPK_WIN;
}
