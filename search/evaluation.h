#ifndef CORVINA_SEARCH_EVALUATION_H
#define CORVINA_SEARCH_EVALUATION_H

// The static evaluation: the driver, its two per-thread caches and the final
// blend of the opening and endgame halves by the game phase.
#include "corvina.h"

// Module start-up; called once by initializeProgram. Returns 0.
int initializeEvaluation();

// Score of the position for the side to move; leaves kingDangerPenalty in info.
int evaluate(const Position* pos, EvalInfo* info, PawnHashTable* pawnTable, KingShelterCache* shelterCache);

// evaluate through the thread's whole-evaluation cache (none: plain evaluate).
int evaluateCached(const Position* pos, EvalInfo* info, PawnHashTable* pawnTable, KingShelterCache* shelterCache,
                   EvaluationCache* evaluationCache);

// Everything after the pawn structure: pieces, king safety, passed pawns and
// the smaller terms, added to info->score.
void evaluatePositionalTerms(const Position* pos, EvalInfo* info);
// Its first step: mobility areas, undefended men, king zones, cleared counters.
void prepareEvalInfo(const Position* pos, EvalInfo* info);

// Blends a packed score (white's view) by the phase and the material scale.
int blendScore(PackedScore score, const Position* pos);

void clearPawnHashTable(PawnHashTable* table);
void clearKingShelterCache(KingShelterCache* cache);
void clearEvaluationCache(EvaluationCache* cache);

// One pair of caches per search-thread slot.
extern PawnHashTable pawnHashTables[MAX_THREADS];
extern KingShelterCache kingShelterCaches[MAX_THREADS];
extern EvaluationCache evaluationCaches[MAX_THREADS];

// Test-only switches: when set, no cache is ever hit (scores must not
// change); the king-and-pawn table is not consulted.
extern bool evaluationCacheBypass;
extern bool evaluationBitbaseBypass;

#endif
