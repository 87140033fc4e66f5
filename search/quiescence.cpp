#include "search/search.h"

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/move_picker.h"
#include "search/evaluation.h"
#include "search/evaluation_colour.h"
#include "search/pruning.h"

// Delta pruning skips a capture that stays below alpha even with this much
// slack (evaluation units) above the stand pat, the danger and the victim.
constexpr int DELTA_MARGIN = 50;

int quiesce(SearchThread* thread, int alpha, int beta, int ply, int qdepth, bool pvNode, PVLine* pvOut)
{
    // 1. Entry bookkeeping.
    int best = -MATE_SCORE;
    int standPat = -MATE_SCORE;
    PlyRecord* const record = &thread->plyRecords[ply];
    const bool inCheck = thread->plyRecords[ply - 1].givesCheck != 0;
    record->staticEvalValid = 0;
    pvOut->length = 0;

    // 2. Count the node (time poll, node limit); 3. stop.
    countNode(thread);
    takeStopRequest(thread);
    if (stoppedPastFirstIteration(thread)) return 0;

    // 4. Repetition (no fifty-move test here).
    Position* const position = &thread->position;
    const Color side = position->activeColor;
    if (isRepetition(thread, ply)) return thread->drawScore[side];

    // 5. Stand pat, when not in check.
    EvalInfo info;
    info.kingDangerPenalty[0] = info.kingDangerPenalty[1] = 0;
    if (!inCheck) {
        standPat = evaluateCached(position, &info, thread->pawnHashTable, thread->kingShelterCache,
                                  thread->evaluationCache);
        record->staticEval = standPat;
        record->staticEvalValid = 1;
        if (standPat > alpha) {
            alpha = standPat;
            if (standPat >= beta) return standPat;
        }
        best = standPat;
    }

    // 6. The deepest ply: the static evaluation.
    if (ply >= MAX_SEARCH_PLY) return cachedStaticEval(thread, ply);

    // 7. Mate distance.
    int mateDistanceBound;
    if (closeMateDistanceWindow(ply, inCheck, &alpha, &beta, &mateDistanceBound)) return mateDistanceBound;

    // 8. The move picker (evasions, captures and checks, or captures); 9. undo state.
    MovePicker picker;
    initQuiescencePicker(&picker, position, record, thread->historyTable, qdepth, inCheck);
    saveUndo(thread);

    const int childDepth = inCheck ? qdepth : qdepth - ONE_PLY;
    const bool hasHandler = thread->eventHandler != nullptr;
    const int dangerMargin = info.kingDangerPenalty[side];
    PVLine localPv;
    localPv.length = 0;

    // 10. The moves.
    for (Move move = nextMove(&picker); move != NO_MOVE; move = nextMove(&picker)) {
        // 10.1 Delta pruning: a capture that cannot reach alpha even with some
        // slack is skipped, and best takes its optimistic value.
        if (!pvNode && !inCheck) {
            const Square from = getFrom(move), to = getTo(move);
            const Piece victim = position->board[to];
            int margin = standPat + dangerMargin + pieceValue[victim] + DELTA_MARGIN;
            const Piece mover = position->board[from];
            const bool isPawn = pieceType(mover) == PAWN;
            const int promotion = getPromotion(move);
            const bool toSeventh = isPawn && relativeRank(side, to) == 6;
            if (margin < alpha && pieceType(victim) != QUEEN && promotion != QUEEN && !toSeventh) {
                bool raised = false;
                if (promotion != 0) {
                    margin += pieceValue[promotion + side] - pieceValue[WHITE_PAWN + side];
                    raised = true;
                }
                if (isPawn && to == position->enPassantSquare) {
                    margin += pieceValue[WHITE_PAWN];
                    raised = true;
                }
                if (!(raised && margin >= alpha) && !moveGivesCheck(position, move)) {
                    if (margin > best) best = margin;
                    continue;
                }
            }
        }

        // 10.2 Make the move (illegal ones are skipped); 10.3 search it.
        prefetchEvaluationSlot(thread, keyAfterMove(*position, move));
        if (!makeLegalMove(thread, move)) continue;
        record->givesCheck = !isNotInCheck(*position);
        const int score = -quiesce(thread, -beta, -alpha, ply + 1, childDepth, pvNode, &localPv);
        unmakeMove(thread);
        // 10.4 Stop; 10.5 best, alpha, cutoff.
        if (stoppedPastFirstIteration(thread)) return 0;
        if (raiseBestScore(score, move, &localPv, hasHandler, &best, &alpha, pvOut) && score >= beta) break;
    }
    // 11. In check without a legal evasion: mated.
    if (best == -MATE_SCORE) return ply - MATE_SCORE;
    return best;
}
