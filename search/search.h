#ifndef CORVINA_SEARCH_SEARCH_H
#define CORVINA_SEARCH_SEARCH_H

// The principal-variation alpha-beta search of the nodes below the root and
// the quiescence search at its leaves.
#include "corvina.h"

// Module start-up; called once by initializeProgram: the reduction tables.
void initializeSearch();

// One node below the root. depth in half-plies; excludedMove is NO_MOVE, a
// move to leave out (singular test) or 0 (internal search: no table cutoff,
// no pruning, only check extensions).
int search(SearchThread* thread, int alpha, int beta, int ply, int depth, bool pvNode, bool reducedFlag,
           PVLine* pvOut, int excludedMove);
// Captures (and quiet checks at qdepth 0) below the horizon.
int quiesce(SearchThread* thread, int alpha, int beta, int ply, int qdepth, bool pvNode, PVLine* pvOut);

// The static evaluation of the node at ply, cached in its PlyRecord.
int cachedStaticEval(SearchThread* thread, int ply);

inline void updatePv(const PVLine* child, PVLine* pv, Move move)
{
    pv->moves[0] = toPackedMove(move);
    int length = child->length;
    if (length > PV_MAX - 1) length = PV_MAX - 1;
    for (int i = 0; i < length; ++i) pv->moves[i + 1] = child->moves[i];
    pv->length = length + 1;
}

inline void updateKillers(PlyRecord* record, std::uint32_t killer)
{
    if (killer != record->killers[0]) {
        record->killers[1] = record->killers[0];
        record->killers[0] = killer;
    }
}

void ageHistoryCounts(SearchThread* thread);
void clearHistory(SearchThread* thread);
bool isKingPawnEnding(const Position* position);

// Draw by repetition: the key met every second position back, from four
// plies back to the last irreversible move, never below the first stored key.
inline bool isRepetition(const SearchThread* thread, int ply)
{
    const UINT64 key = thread->position.hashValue;
    int lowest = ply + KEY_HISTORY_ROOT - thread->position.halfMoveClock;
    if (lowest < 0) lowest = 0;
    for (int i = ply + KEY_HISTORY_ROOT - 4; i >= lowest; i -= 2)
        if (thread->keyHistory[i] == key) return true;
    return false;
}

#endif
