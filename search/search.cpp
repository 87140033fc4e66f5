#include "search/search.h"

#include <algorithm>
#include <cstring>

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_picker.h"
#include "board/position.h"
#include "search/coordination.h"
#include "search/evaluation.h"
#include "search/evaluation_colour.h"
#include "search/hash.h"
#include "search/pruning.h"
#include "search/time_allocation.h"
#include "tablebase/tablebase.h"

void initializeSearch() { initializeReductionTables(); }

// The table's depth byte holds the remaining depth in whole plies plus
// TABLE_DEPTH_OFFSET; the node's depth is in half-plies.
constexpr int TABLE_DEPTH_OFFSET = 3;
constexpr int depthToTable(int depth) { return depth / ONE_PLY + TABLE_DEPTH_OFFSET; }
constexpr int depthFromTable(int tableDepth) { return ONE_PLY * (tableDepth - TABLE_DEPTH_OFFSET); }

// Depths below are in half-plies, margins in evaluation units (a pawn is
// worth about 100).
constexpr int HALF_PLY = ONE_PLY / 2;
constexpr int FIFTY_MOVE_HALF_MOVES = 100;

// Below the root's children: the tablebases (of up to five men, kings
// included) in every principal-variation node and elsewhere from a depth;
// drawn pawn endings from a depth.
constexpr int TABLEBASE_MAX_MEN = 5;
constexpr int TABLEBASE_PROBE_DEPTH = 6 * ONE_PLY;
constexpr int PAWN_ENDING_DEPTH = 4 * ONE_PLY;

// The singular test of a table move with a lower bound, from these depths and
// on an entry at most the slack shallower than the node: it is singular when
// every other move fails low against the entry's score minus the margin.
constexpr int SINGULAR_DEPTH_PV = 6 * ONE_PLY;
constexpr int SINGULAR_DEPTH = 8 * ONE_PLY;
constexpr int SINGULAR_TABLE_DEPTH_SLACK = 3 * ONE_PLY;
constexpr int SINGULAR_MARGIN = 40;

// The null move, from NULL_MOVE_DEPTH: three plies shallower (one more from
// NULL_MOVE_DEEP_DEPTH when the evaluation is a pawn's endgame value above
// beta), and from NULL_MOVE_GROWTH_DEPTH on one ply more for every four plies
// of depth; from NULL_MOVE_VERIFY_DEPTH on a fail high is verified by a normal
// search NULL_MOVE_VERIFY_REDUCTION shallower. A reduced node whose null move
// fails low by more than the threat limit returns at once from
// THREAT_RETURN_DEPTH on.
constexpr int NULL_MOVE_DEPTH = 2 * ONE_PLY;
constexpr int NULL_MOVE_REDUCTION = 3 * ONE_PLY;
constexpr int NULL_MOVE_DEEP_DEPTH = 7 * ONE_PLY;
constexpr int THREAT_RETURN_DEPTH = 5 * ONE_PLY;
constexpr int NULL_MOVE_GROWTH_DEPTH = 5 * ONE_PLY;
constexpr int NULL_MOVE_GROWTH_STEP = 4 * ONE_PLY;
constexpr int NULL_MOVE_VERIFY_DEPTH = 6 * ONE_PLY;
constexpr int NULL_MOVE_VERIFY_REDUCTION = 5 * ONE_PLY;

// Internal iterative deepening of a node without a table move: in a principal
// variation two plies shallower, elsewhere at half the depth and only when
// the static evaluation is at least beta minus the margin.
constexpr int IID_DEPTH_PV = 3 * ONE_PLY;
constexpr int IID_DEPTH = 7 * ONE_PLY;
constexpr int IID_REDUCTION_PV = 2 * ONE_PLY;
constexpr int IID_MARGIN = 100;

// History pruning up to a depth, of quiet moves whose success rate is below
// the percentage divided by the plies left counted in pairs.
constexpr int HISTORY_PRUNING_DEPTH = 6 * ONE_PLY;
constexpr int HISTORY_PRUNING_PERCENT = 60;

// In a principal variation a capture of a piece is extended from this depth.
constexpr int CAPTURE_EXTENSION_DEPTH = 6 * ONE_PLY;
constexpr int LMR_DEPTH = 3 * ONE_PLY;

// History scores move toward the ceiling by depth / HISTORY_STEP_DIVISOR of
// the distance; the tried and success counts are halved when a tried count
// reaches the limit.
constexpr int HISTORY_SCORE_CEILING = 16384;
constexpr int HISTORY_STEP_DIVISOR = 256;
constexpr int HISTORY_COUNT_LIMIT = 16384;

// The value belongs to the position now on the board, so call this only while the node of that ply
// is current. search and quiesce clear the valid flag on entry, because the record may still hold
// a sibling's evaluation.
int cachedStaticEval(SearchThread* thread, int ply)
{
    PlyRecord& record = thread->plyRecords[ply];
    if (record.staticEvalValid) return record.staticEval;
    EvalInfo info;
    record.staticEval = evaluateCached(&thread->position, &info, thread->pawnHashTable, thread->kingShelterCache,
                                       thread->evaluationCache);
    record.staticEvalValid = 1;
    return record.staticEval;
}

// Both counters are halved together, which roughly keeps their ratio, the figure history pruning
// uses. Rounding up keeps a count of 1 at 1, so ageing never turns a tried count, which is a
// divisor, into 0.
void ageHistoryCounts(SearchThread* thread)
{
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        thread->historyTried->counters[i] = std::uint16_t((thread->historyTried->counters[i] + 1) / 2);
        thread->historySuccess->counters[i] = std::uint16_t((thread->historySuccess->counters[i] + 1) / 2);
    }
}

void clearHistory(SearchThread* thread)
{
    std::memset(thread->historyTable->counters, 0, sizeof(thread->historyTable->counters));
}

bool isKingPawnEnding(const Position* position)
{
    for (Color c = WHITE; c <= BLACK; ++c)
        if (countNonPawnPieces(position, c) != 1 || position->pawnCount[c] > 1) return false;
    return position->enPassantSquare == NO_SQUARE;
}

static inline bool hasPawnOnSeventh(const Position* position)
{
    const Color side = position->activeColor;
    return (position->pieceBitboards[WHITE_PAWN + side] & seventhRank[side]) != 0;
}

// Reads the man on the origin square, so it must be asked before the move is made.
static inline bool isCastlingMove(const Position* position, Move move)
{
    return pieceType(position->board[getFrom(move)]) == KING && squareDistance[getFrom(move)][getTo(move)] == 2;
}

int search(SearchThread* thread, int alpha, int beta, int ply, int depth, bool pvNode, bool reducedFlag, PVLine* pvOut,
           int excludedMove)
{
    // 1. Entry bookkeeping.
    int best = -MATE_SCORE;
    Move bestMove = NO_MOVE;
    const int alphaAtEntry = alpha;
    PlyRecord* const record = &thread->plyRecords[ply];
    const PlyRecord* const previous = &thread->plyRecords[ply - 1];
    record->staticEvalValid = 0;
    if (ply + 1 > thread->selDepth) thread->selDepth = ply + 1;
    pvOut->length = 0;

    // 2. Less than a ply left: the quiescence search.
    if (depth < ONE_PLY) return quiesce(thread, alpha, beta, ply, 0, pvNode, pvOut);

    // 3. Count the node (time poll, node limit); 4. stop.
    countNode(thread);
    takeStopRequest(thread);
    if (stoppedPastFirstIteration(thread)) return 0;

    // 5. Fifty moves; 6. repetition.
    Position* const position = &thread->position;
    const Color side = position->activeColor;
    if (position->halfMoveClock > FIFTY_MOVE_HALF_MOVES) return thread->drawScore[side];
    if (isRepetition(thread, ply)) return thread->drawScore[side];

    const bool realExcluded = excludedMove != int(NO_MOVE) && excludedMove != 0;
    const bool internalSearch = excludedMove == 0;
    const bool inCheck = previous->givesCheck != 0;
    const bool hasHandler = thread->eventHandler != nullptr;

    // 7. Below the root's children: tablebases, then drawn pawn endings.
    if (ply >= 2) {
        if ((pvNode || depth >= TABLEBASE_PROBE_DEPTH) &&
            position->pieceCount[WHITE] + position->pieceCount[BLACK] <= TABLEBASE_MAX_MEN &&
            excludedMove == int(NO_MOVE) && tablebasesAvailable) {
            const int tablebaseScore = probeTablebase(position);
            if (tablebaseScore != TB_NO_SCORE) {
                ++thread->tablebaseHits;
                return tablebaseScore == 0  ? thread->drawScore[side]
                       : tablebaseScore > 0 ? tablebaseScore - ply
                                            : tablebaseScore + ply;
            }
        }
        if (depth >= PAWN_ENDING_DEPTH && isKingPawnEnding(position) && excludedMove == int(NO_MOVE) &&
            cachedStaticEval(thread, ply) == 0)
            return 0;
    }

    // 8. Table probe (not in a singular test): the table move, the cutoff,
    // the singular candidate.
    Move tableMove = NO_MOVE;
    TableProbe hit;
    bool singularCandidate = false;
    if (!realExcluded && ttLookup(thread->transpositionTable, position->hashValue, &hit)) {
        tableMove = hit.move;
        if (tableMove != NO_MOVE) {
            if (!isPseudoLegal(*position, tableMove)) {
                tableMove = NO_MOVE;
            } else if (hasHandler) {
                pvOut->moves[0] = toPackedMove(tableMove);
                pvOut->length = 1;
            }
        }
        if (!pvNode && depth <= depthFromTable(hit.depth) && !internalSearch) {
            const int tableScore = scoreFromTable(hit.score, ply);
            if (hit.bound == BOUND_EXACT) return tableScore;
            if (hit.bound == BOUND_UPPER && tableScore <= alpha) return tableScore <= -MATE_BOUND ? alpha : tableScore;
            if (hit.bound == BOUND_LOWER && tableScore >= beta) return tableScore >= MATE_BOUND ? beta : tableScore;
        }
        if (depth >= (pvNode ? SINGULAR_DEPTH_PV : SINGULAR_DEPTH) && excludedMove == int(NO_MOVE) &&
            tableMove != NO_MOVE && hit.bound == BOUND_LOWER &&
            depthFromTable(hit.depth) >= depth - SINGULAR_TABLE_DEPTH_SLACK)
            singularCandidate = true;
    }

    // 9. The deepest ply: the static evaluation.
    if (ply >= MAX_SEARCH_PLY) return cachedStaticEval(thread, ply);

    // 10. Mate distance.
    int mateDistanceBound;
    if (closeMateDistanceWindow(ply, inCheck, &alpha, &beta, &mateDistanceBound)) return mateDistanceBound;

    // 11. The node's undo state, once for all its moves.
    saveUndo(thread);

    const int plies = depth / ONE_PLY;
    PVLine localPv;
    localPv.moves[0] = toPackedMove(NO_MOVE);
    localPv.length = 0;
    Move threatMove = NO_MOVE;
    bool skipThreatReturn = false;

    // 12. Forward pruning. 12.1 Razoring: far below alpha, a quiescence
    // search that stays below decides.
    if (!pvNode && plies <= RAZOR_MAX_PLIES && previous->moveMade != 0 && !inCheck && tableMove == NO_MOVE &&
        excludedMove == int(NO_MOVE) && alpha > -MATE_BOUND && beta < MATE_BOUND && !hasPawnOnSeventh(position)) {
        const int razorBeta = alpha - razorMargin[plies];
        if (cachedStaticEval(thread, ply) < razorBeta) {
            const int score = quiesce(thread, razorBeta - 1, razorBeta, ply, 0, pvNode, pvOut);
            if (score < razorBeta) return score;
        }
    }

    // 12.2 Null move, verified when deep; its refutation is the threat that
    // history pruning respects.
    if (depth >= NULL_MOVE_DEPTH && !inCheck && !pvNode && alpha > -MATE_SCORE && excludedMove == int(NO_MOVE) &&
        countNonPawnPieces(position, side) >= 2 && countSafeMobility(position, side) >= NULL_MOVE_MIN_MOBILITY) {
        const int eval = cachedStaticEval(thread, ply);
        const int threatMargin = loadRelaxed(threatLimit);
        if (eval >= beta - threatMargin) {
            int newDepth = depth - NULL_MOVE_REDUCTION;
            if (depth >= NULL_MOVE_DEEP_DEPTH && eval > beta + loadRelaxed(valuePawnEndgame))
                newDepth = depth - NULL_MOVE_REDUCTION - ONE_PLY;
            if (depth >= NULL_MOVE_GROWTH_DEPTH) newDepth -= ONE_PLY * (depth / NULL_MOVE_GROWTH_STEP);
            makeMove(thread, NULL_MOVE);
            record->givesCheck = 0;
            const int nullScore = -search(thread, -beta, -beta + 1, ply + 1, newDepth, pvNode, false, &localPv,
                                          int(NO_MOVE));
            unmakeMove(thread);
            if (localPv.length > 0) threatMove = localPv.moves[0];
            if (depth < NULL_MOVE_VERIFY_DEPTH) {
                if (nullScore >= beta) return nullScore < MATE_SCORE + 1 - ply ? nullScore : MATE_SCORE + 1 - ply;
            } else if (nullScore >= beta) {
                const int verified = search(thread, alpha, beta, ply, depth - NULL_MOVE_VERIFY_REDUCTION, false, false,
                                            &localPv, 0);
                if (verified >= beta) return nullScore;
                skipThreatReturn = true;
            }
            if (nullScore < beta && !skipThreatReturn && reducedFlag && depth >= THREAT_RETURN_DEPTH &&
                nullScore < beta - threatMargin)
                return beta - 1;
        }
    }

    // 13. Internal iterative deepening, for a node without a table move.
    if (tableMove == NO_MOVE && depth >= (pvNode ? IID_DEPTH_PV : IID_DEPTH) &&
        (pvNode || (!inCheck && cachedStaticEval(thread, ply) >= beta - IID_MARGIN))) {
        search(thread, alpha, beta, ply, pvNode ? depth - IID_REDUCTION_PV : depth / 2, pvNode, false, &localPv,
               realExcluded ? excludedMove : 0);
        if (localPv.length > 0 && isPseudoLegal(*position, localPv.moves[0])) tableMove = localPv.moves[0];
    }

    // 14. Killers; 15. the move picker.
    inheritKillers(thread, ply);

    MovePicker picker;
    initSearchPicker(&picker, position, record, thread->historyTable, tableMove, inCheck);

    int quietList[MAX_PICKER_MOVES];
    int movesSearched = 0;
    int quietSearched = 0;
    const Move lastMove = Move(previous->moveMade);
    const bool lastMoveReal = !isNullMove(lastMove);
    const Square lastTo = getTo(lastMove);

    // 16. The moves.
    for (Move move = nextMove(&picker); move != NO_MOVE; move = nextMove(&picker)) {
        // 16.1 The move a singular test leaves out.
        if (int(toPackedMove(move)) == excludedMove) continue;
        // 16.2 Classification: quiet, history index, recaptures.
        const Square from = getFrom(move), to = getTo(move);
        const Piece mover = position->board[from];
        const Piece victim = position->board[to];
        const bool isPawn = pieceType(mover) == PAWN;
        const bool quiet = isQuietMove(position, move);
        const int index = historyIndex(move, position);
        const bool pieceCapture = victim != NO_PIECE && pieceType(victim) != PAWN;
        const bool recapture = lastMoveReal && to == lastTo &&
                               (previous->capturedPiece != NO_PIECE ||
                                (pieceType(victim) == PAWN && lastTo == previous->enPassantBefore));
        const bool recaptureBoth = recapture && pieceCapture && previous->capturedPiece != NO_PIECE &&
                                   pieceType(previous->capturedPiece) != PAWN;

        // 16.3 History pruning, before the move is made.
        if (depth <= HISTORY_PRUNING_DEPTH && !pvNode && !inCheck && quietSearched >= plies + (plies & 1) && quiet &&
            !hasPawnOnSeventh(position) && !internalSearch && !isCastlingMove(position, move) &&
            !(isPawn && isPassedPawn(from, to, position)) && best > -MATE_BOUND) {
            const int plyPairs = (plies + 1) / 2;
            const int limitPercent = HISTORY_PRUNING_PERCENT / plyPairs;
            if (int(thread->historySuccess->counters[index]) * 100 / int(thread->historyTried->counters[index]) <
                    limitPercent &&
                !moveGivesCheck(position, move) &&
                !(threatMove != NO_MOVE && defendsAgainstThreat(move, threatMove, position)))
                continue;
        }

        // 16.4 Make the move (illegal ones are skipped).
        prefetchAfterMove(thread, move);
        if (!makeLegalMove(thread, move)) continue;
        const bool givesCheck = !isNotInCheck(*position);
        record->givesCheck = givesCheck;

        // 16.5 Extension, with the singular test of the table move.
        int extension = 0;
        if (inCheck && picker.count <= 1) extension = ONE_PLY;
        else if (inCheck && picker.count == 2 && pvNode) extension = HALF_PLY;
        else extension = recaptureBoth ? HALF_PLY : 0;
        if (givesCheck) {
            extension = ONE_PLY;
        } else {
            if (pvNode) {
                // Pawns to the sixth rank and beyond or passed, recaptures, and
                // piece captures when deep or into an even ending of few pieces.
                if (isPawn && (relativeRank(side, to) >= 5 || isPassedPawnSquare(position, to, side)))
                    extension = ONE_PLY;
                else if (recapture) extension = ONE_PLY;
                else if (pieceCapture && (depth >= CAPTURE_EXTENSION_DEPTH ||
                                          (countNonPawnPieces(position, WHITE) - 1 <= 1 &&
                                           countNonPawnPieces(position, WHITE) == countNonPawnPieces(position, BLACK))))
                    extension = ONE_PLY;
            }
            if (singularCandidate && extension < ONE_PLY && isSameMove(move, tableMove)) {
                const int tableScore = scoreFromTable(ttSlotScore(hit), ply);
                const int singularBeta = tableScore - SINGULAR_MARGIN;
                if (singularBeta >= -MATE_SCORE + 1 && singularBeta <= MATE_SCORE) {
                    unmakeMove(thread);
                    PVLine singularPv;
                    singularPv.length = 0;
                    const int score = search(thread, singularBeta - 1, singularBeta, ply, depth / 2, false, false,
                                             &singularPv, int(toPackedMove(tableMove)));
                    makeMove(thread, move);
                    record->givesCheck = givesCheck;
                    if (score < singularBeta) extension = ONE_PLY;
                }
            }
        }
        if (internalSearch && !givesCheck) extension = 0;
        const int newDepth = depth + extension - ONE_PLY;

        // 16.6 Late-move reduction.
        int reduction = 0;
        if (!inCheck && extension == 0 && depth >= LMR_DEPTH && quiet && !internalSearch) {
            const int stage = stageProgram[picker.stage];
            if (stage != STAGE_CAPTURES && stage != STAGE_KILLERS &&
                !(isPawn && isPassedPawnSquare(position, to, side))) {
                const int row = std::min(plies, REDUCTION_TABLE_SIZE - 1);
                const int column = std::min(movesSearched, REDUCTION_TABLE_SIZE - 1);
                reduction = pvNode ? reductionTablePv[row][column] : reductionTable[row][column];
            }
        }

        // 16.7 Search it: the first move of a principal-variation node with the
        // full window, the others on the null window first.
        const bool reduced = reduction > 0;
        int score;
        if (!pvNode || best == -MATE_SCORE) {
            score = -search(thread, -beta, -alpha, ply + 1, newDepth - reduction, pvNode, reduced, &localPv,
                            int(NO_MOVE));
            if (reduced && score > alpha)
                score = -search(thread, -beta, -alpha, ply + 1, newDepth, pvNode, false, &localPv, int(NO_MOVE));
        } else {
            score = -search(thread, -alpha - 1, -alpha, ply + 1, newDepth - reduction, false, reduced, &localPv,
                            int(NO_MOVE));
            if (reduced && score > alpha)
                score = -search(thread, -alpha - 1, -alpha, ply + 1, newDepth, false, false, &localPv, int(NO_MOVE));
            if (score > alpha)
                score = -search(thread, -beta, -alpha, ply + 1, newDepth, true, false, &localPv, int(NO_MOVE));
        }
        // 16.8 Unmake and count.
        unmakeMove(thread);
        ++movesSearched;
        if (quiet) quietList[quietSearched++] = index;
        // 16.9 A quiet move that does not raise best loses history at once.
        if (quiet && score <= best) {
            const int historyScore = thread->historyTable->counters[index];
            thread->historyTable->counters[index] = std::uint16_t(historyScore -
                                                                  depth * historyScore / HISTORY_STEP_DIVISOR);
        }
        // 16.10 Stop; 16.11 best, alpha, cutoff.
        if (stoppedPastFirstIteration(thread)) return 0;
        if (raiseBestScore(score, move, &localPv, hasHandler, &best, &alpha, pvOut)) {
            bestMove = move;
            if (score >= beta) break;
        }
    }

    // 17. No move searched: mate or stalemate (a singular test fails low).
    if (best == -MATE_SCORE) {
        if (realExcluded) return beta - 1;
        best = inCheck ? ply - MATE_SCORE : thread->drawScore[side];
    }

    // 18. A quiet best move: history, killers, tried and success counts.
    if (bestMove != NO_MOVE && isQuietMove(position, bestMove)) {
        if (realExcluded) return best;
        const int index = historyIndex(bestMove, position);
        const int historyScore = thread->historyTable->counters[index];
        thread->historyTable->counters[index] = std::uint16_t(
            historyScore + depth * (HISTORY_SCORE_CEILING - historyScore) / HISTORY_STEP_DIVISOR);
        updateKillers(record, bestMove, position);
        if (best >= beta) {
            for (int i = 0; i < quietSearched; ++i) {
                std::uint16_t& tried = thread->historyTried->counters[quietList[i]];
                ++tried;
                if (tried >= HISTORY_COUNT_LIMIT) ageHistoryCounts(thread);
            }
            ++thread->historySuccess->counters[index];
        }
    }

    // 19. Table store (not in a singular test); 20. the score.
    if (!realExcluded) {
        const int bound = best <= alphaAtEntry ? BOUND_UPPER : best >= beta ? BOUND_LOWER : BOUND_EXACT;
        ttStore(thread->transpositionTable, position->hashValue, scoreToTable(best, ply), depthToTable(depth),
                int(bestMove), bound);
    }
    return best;
}
