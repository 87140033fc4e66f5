#ifndef CORVINA_SEARCH_EVALUATION_KING_H
#define CORVINA_SEARCH_EVALUATION_KING_H

// King shelter and storm (cached per thread), king attacks and space.
#include "corvina.h"

UINT64 kingShelterKey(const Position* pos, Color c);
// Shelter value of a king of colour c standing on k (k need not be its square).
int kingShelter(const Position* pos, Square k, Color c);
int kingShelterCached(const Position* pos, Color c, KingShelterCache* cache);
// Penalty of colour c's king (a plain integer: opening half only).
int evaluateKingSafety(const Position* pos, EvalInfo* info, Color c);
int evaluateSpace(const Position* pos, const EvalInfo* info, Color c);
// White's space less black's.
int evaluateSpaceBalance(const Position* pos, const EvalInfo* info);

#endif
