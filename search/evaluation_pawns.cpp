#include "search/evaluation_pawns.h"

#include "board/bitboard.h"

void analysePawns(const Position* pos, EvalInfo* info)
{
    const Bitboard white = pos->pieceBitboards[WHITE_PAWN], black = pos->pieceBitboards[BLACK_PAWN];
    info->pawnAttacks[0] = pawnAttacksUp(white);
    info->pawnAttacks[1] = pawnAttacksDown(black);
    for (int c = 0; c < 2; ++c) {
        info->passedPawns[c] = info->holes[c] = info->pawnAttackReach[c] = 0;
        info->pawnChances[c] = 0;
        info->pawnsOnLight[c] = info->pawnsOnDark[c] = 0;
    }
}

void scoreWeakPawns(const Position*, EvalInfo*) {}
void evaluatePassedPawnWhite(const Position*, EvalInfo*, Square) {}
void evaluatePassedPawnBlack(const Position*, EvalInfo*, Square) {}
