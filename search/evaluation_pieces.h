#ifndef CORVINA_SEARCH_EVALUATION_PIECES_H
#define CORVINA_SEARCH_EVALUATION_PIECES_H

// Piece terms: mobility, outposts, threats, pins, rook and queen patterns,
// trapped bishops; fills the attack maps and the king-attack counters.
#include "corvina.h"

void evaluatePieces(const Position* pos, EvalInfo* info);

#endif
