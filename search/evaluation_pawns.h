#ifndef CORVINA_SEARCH_EVALUATION_PAWNS_H
#define CORVINA_SEARCH_EVALUATION_PAWNS_H

// Pawn structure (cached per pawn key) and passed pawns (valued every time).
#include "corvina.h"

constexpr int passedPawnRankBonus[8] = {0, 0, 0, 81, 241, 481, 800, 0};

// Fills the pawn fields of info from the pawns alone.
void analysePawns(const Position* pos, EvalInfo* info);
// Adds the pawn-structure terms to info->score.
void scoreWeakPawns(const Position* pos, EvalInfo* info);
// Value of one passed pawn against the whole position, added to info->score.
void evaluatePassedPawnWhite(const Position* pos, EvalInfo* info, Square s);
void evaluatePassedPawnBlack(const Position* pos, EvalInfo* info, Square s);

#endif
