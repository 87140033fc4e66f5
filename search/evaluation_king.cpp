#include "search/evaluation_king.h"

UINT64 kingShelterKey(const Position*, Color) { return 0; }
int kingShelter(const Position*, Square, Color) { return 0; }
int kingShelterCached(const Position*, Color, KingShelterCache*) { return 0; }
int evaluateKingSafety(const Position*, EvalInfo*, Color) { return 0; }
int evaluateSpace(const Position*, const EvalInfo*, Color) { return 0; }
