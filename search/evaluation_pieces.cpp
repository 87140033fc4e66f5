#include "search/evaluation_pieces.h"

void evaluatePieces(const Position*, EvalInfo*) {}
