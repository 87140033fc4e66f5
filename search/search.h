#ifndef CORVINA_SEARCH_SEARCH_H
#define CORVINA_SEARCH_SEARCH_H

// The principal-variation alpha-beta search of the nodes below the root, the
// quiescence search at its leaves, and the node steps that the root and the
// mate search share with them.
#include "board/legality.h"
#include "board/make_move.h"
#include "corvina.h"
#include "search/coordination.h"
#include "search/time_allocation.h"

// Module start-up; called once by initializeProgram: the reduction tables.
void initializeSearch();

// Depth is counted in half-plies, so that an extension can be half a ply;
// the quiescence depth steps by the same unit.
constexpr int ONE_PLY = 2;

// One node below the root. depth in half-plies; excludedMove is NO_MOVE, a
// move to leave out (singular test) or 0 (internal search: no table cutoff,
// no pruning, only check extensions).
int search(SearchThread* thread, int alpha, int beta, int ply, int depth, bool pvNode, bool reducedFlag, PVLine* pvOut,
           int excludedMove);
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

// Mate-distance bounds of a node at ply: alpha rises to being mated here (not
// in check), beta falls to the negated mate score of the ply above. True when
// that closes the window, with the bound to return in *cutoff.
inline bool closeMateDistanceWindow(int ply, bool inCheck, int* alpha, int* beta, int* cutoff)
{
    if (*alpha < ply - MATE_SCORE && !inCheck) {
        *alpha = ply - MATE_SCORE;
        if (*alpha >= *beta) {
            *cutoff = *alpha;
            return true;
        }
    }
    if (*beta > MATE_SCORE + 1 - ply) {
        *beta = MATE_SCORE + 1 - ply;
        if (*beta <= *alpha) {
            *cutoff = *beta;
            return true;
        }
    }
    return false;
}

// A searched move's score against the node's best and alpha: a higher score
// becomes best (with the move's line when the thread keeps lines), one above
// alpha raises alpha. True when it raised alpha; the caller cuts off at beta.
inline bool raiseBestScore(int score, Move move, const PVLine* childPv, bool keepLines, int* best, int* alpha,
                           PVLine* pvOut)
{
    if (score <= *best) return false;
    *best = score;
    if (keepLines) updatePv(childPv, pvOut, move);
    if (score <= *alpha) return false;
    *alpha = score;
    return true;
}

// A quiet move that raised alpha becomes the first killer: its packed move
// and the moving piece, so that a killer is only tried with that piece.
inline void updateKillers(PlyRecord* record, Move move, const Position* position)
{
    const std::uint32_t killer = std::uint32_t(toPackedMove(move)) | std::uint32_t(position->board[getFrom(move)])
                                                                         << 16;
    if (killer != record->killers[0]) {
        record->killers[1] = record->killers[0];
        record->killers[0] = killer;
    }
}

// The killers of two plies up are tried as the node's third and fourth.
inline void inheritKillers(SearchThread* thread, int ply)
{
    PlyRecord* const record = &thread->plyRecords[ply];
    record->killers[2] = ply >= 2 ? thread->plyRecords[ply - 2].killers[0] : NO_MOVE;
    record->killers[3] = ply >= 2 ? thread->plyRecords[ply - 2].killers[1] : NO_MOVE;
}

// No capture, no promotion, no en-passant capture.
inline bool isQuietMove(const Position* position, Move move)
{
    const Square to = getTo(move);
    if (position->board[to] != NO_PIECE || getPromotion(move) != 0) return false;
    return !(to == position->enPassantSquare && pieceType(position->board[getFrom(move)]) == PAWN);
}

// Makes the move; false (with the move taken back) when it was not legal.
inline bool makeLegalMove(SearchThread* thread, Move move)
{
    if (makeMove(thread, move) != 0 || !isLegalPosition(thread->position)) {
        unmakeMove(thread);
        return false;
    }
    return true;
}

// One more node; every POLL_INTERVAL nodes the poll given runs (the clock's
// by default). The clock's searches also answer a node limit, at intervals
// fine enough to end close to it.
template <void (*poll)(SearchThread*) = pollTime> inline void countNode(SearchThread* thread)
{
    const UINT64 nodes = loadRelaxed(thread->nodeCount) + 1;
    storeRelaxed(thread->nodeCount, nodes);
    if ((nodes & (POLL_INTERVAL - 1)) == 0) poll(thread);
    if constexpr (poll == pollTime)
        if (nodes >= thread->nodeCheckAt) checkNodeLimit(thread);
}

// The thread has left the running state in an iteration after the first:
// its nodes unwind and the result of the iteration is dropped. Iteration 1
// always runs to its end, so that a search never ends without a move.
inline bool stoppedPastFirstIteration(SearchThread* thread)
{
    return !inRunningState(thread) && thread->iterationDepth > 1;
}

// A stop request (terminate) puts the thread into the stopping state once it
// has a root move to report.
inline void takeStopRequest(SearchThread* thread)
{
    if (loadRelaxed(thread->terminate) && std::uint16_t(loadRelaxed(thread->bestMove)) != std::uint16_t(NO_MOVE))
        storeRelaxed(thread->state, THREAD_STOPPING);
}

inline void sendSearchEvent(SearchThread* thread, int event)
{
    if (thread->eventHandler != nullptr) thread->eventHandler(event, thread);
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
