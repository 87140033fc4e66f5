#include "search/search.h"

#include <cstring>

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_picker.h"
#include "search/coordination.h"
#include "search/evaluation.h"
#include "search/hash.h"
#include "search/pruning.h"
#include "search/time_allocation.h"
#include "tablebase/tablebase.h"

void initializeSearch() { initializeReductionTables(); }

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
        if (position->pieceCount[c] - position->pawnCount[c] != 1 || position->pawnCount[c] > 1) return false;
    return position->enPassantSquare == NO_SQUARE;
}

static inline bool hasPawnOnSeventh(const Position* position)
{
    const Color side = position->activeColor;
    return (position->pieceBitboards[WHITE_PAWN + side] & seventhRank[side]) != 0;
}

static inline int relativeRank(Color side, Square square)
{
    return side == WHITE ? rankOf(square) : 7 - rankOf(square);
}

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
    if (depth < 2) return quiesce(thread, alpha, beta, ply, 0, pvNode, pvOut);

    // 3. Count the node (time poll, node limit); 4. stop.
    countNode(thread);
    takeStopRequest(thread);
    if (stoppedPastFirstIteration(thread)) return 0;

    // 5. Fifty moves; 6. repetition.
    Position* const position = &thread->position;
    const Color side = position->activeColor;
    if (position->halfMoveClock > 100) return thread->drawScore[side];
    if (isRepetition(thread, ply)) return thread->drawScore[side];

    const bool realExcluded = excludedMove != int(NO_MOVE) && excludedMove != 0;
    const bool internalSearch = excludedMove == 0;
    const bool inCheck = previous->givesCheck != 0;
    const bool hasHandler = thread->eventHandler != nullptr;

    // 7. Below the root's children: tablebases, then drawn pawn endings.
    if (ply >= 2) {
        if ((pvNode || depth >= 12) && position->pieceCount[WHITE] + position->pieceCount[BLACK] <= 5 &&
            excludedMove == int(NO_MOVE) && tablebasesAvailable) {
            const int v = probeTablebase(position);
            if (v != TB_NO_SCORE) {
                ++thread->tablebaseHits;
                return v == 0 ? thread->drawScore[side] : v > 0 ? v - ply : v + ply;
            }
        }
        if (depth / 2 >= 4 && isKingPawnEnding(position) && excludedMove == int(NO_MOVE) &&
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
        if (!pvNode && depth <= 2 * hit.depth - 6 && !internalSearch) {
            const int s = scoreFromTable(hit.score, ply);
            if (hit.bound == BOUND_EXACT) return s;
            if (hit.bound == BOUND_UPPER && s <= alpha) return s <= -MATE_BOUND ? alpha : s;
            if (hit.bound == BOUND_LOWER && s >= beta) return s >= MATE_BOUND ? beta : s;
        }
        if (depth >= (pvNode ? 12 : 16) && excludedMove == int(NO_MOVE) && tableMove != NO_MOVE &&
            hit.bound == BOUND_LOWER && 2 * hit.depth - 6 >= depth - 6)
            singularCandidate = true;
    }

    // 9. The deepest ply: the static evaluation.
    if (ply >= 64) return cachedStaticEval(thread, ply);

    // 10. Mate distance.
    if (alpha < ply - MATE_SCORE && !inCheck) {
        alpha = ply - MATE_SCORE;
        if (alpha >= beta) return alpha;
    }
    if (beta > MATE_SCORE + 1 - ply) {
        beta = MATE_SCORE + 1 - ply;
        if (beta <= alpha) return beta;
    }

    // 11. The node's undo state, once for all its moves.
    saveUndo(thread);

    const int plies = depth / 2;
    PVLine localPv;
    localPv.moves[0] = toPackedMove(NO_MOVE);
    localPv.length = 0;
    Move threatMove = NO_MOVE;
    bool skipThreatReturn = false;

    // 12. Forward pruning. 12.1 Razoring: far below alpha, a quiescence
    // search that stays below decides.
    if (!pvNode && plies <= 3 && previous->moveMade != 0 && !inCheck && tableMove == NO_MOVE &&
        excludedMove == int(NO_MOVE) && alpha > -MATE_BOUND && beta < MATE_BOUND && !hasPawnOnSeventh(position)) {
        const int t = alpha - razorMargin[plies];
        if (cachedStaticEval(thread, ply) < t) {
            const int v = quiesce(thread, t - 1, t, ply, 0, pvNode, pvOut);
            if (v < t) return v;
        }
    }

    // 12.2 Null move, verified at depth 12 and more; its refutation is the
    // threat that history pruning respects.
    if (depth >= 4 && !inCheck && !pvNode && alpha > -MATE_SCORE && excludedMove == int(NO_MOVE) &&
        position->pieceCount[side] - position->pawnCount[side] >= 2 && countSafeMobility(position, side) >= 6) {
        const int eval = cachedStaticEval(thread, ply);
        const int threatMargin = loadRelaxed(threatLimit);
        if (eval >= beta - threatMargin) {
            int newDepth = depth - 6;
            if (depth >= 14 && eval > beta + loadRelaxed(valuePawnEndgame)) newDepth = depth - 8;
            if (depth >= 10) newDepth -= 2 * (depth / 8);
            makeMove(thread, NULL_MOVE);
            record->givesCheck = 0;
            const int v = -search(thread, -beta, -beta + 1, ply + 1, newDepth, pvNode, false, &localPv, int(NO_MOVE));
            unmakeMove(thread);
            if (localPv.length > 0) threatMove = localPv.moves[0];
            if (depth < 12) {
                if (v >= beta) return v < MATE_SCORE + 1 - ply ? v : MATE_SCORE + 1 - ply;
            } else if (v >= beta) {
                const int w = search(thread, alpha, beta, ply, depth - 10, false, false, &localPv, 0);
                if (w >= beta) return v;
                skipThreatReturn = true;
            }
            if (v < beta && !skipThreatReturn && reducedFlag && depth >= 10 && v < beta - threatMargin) return beta - 1;
        }
    }

    // 13. Internal iterative deepening, for a node without a table move.
    if (tableMove == NO_MOVE && depth >= (pvNode ? 6 : 14) &&
        (pvNode || (!inCheck && cachedStaticEval(thread, ply) >= beta - 100))) {
        search(thread, alpha, beta, ply, pvNode ? depth - 4 : depth / 2, pvNode, false, &localPv,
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
        if (depth <= 12 && !pvNode && !inCheck && quietSearched >= plies + (plies & 1) && quiet &&
            !hasPawnOnSeventh(position) && !internalSearch && !isCastlingMove(position, move) &&
            !(isPawn && isPassedPawn(from, to, position)) && best > -MATE_BOUND) {
            const int h = (plies + 1) / 2;
            const int limit = h == 1 ? 60 : 60 / h;
            if (int(thread->historySuccess->counters[index]) * 100 / int(thread->historyTried->counters[index]) <
                    limit &&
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
        int e = 0;
        if (inCheck && picker.count <= 1) e = 2;
        else if (inCheck && picker.count == 2 && pvNode) e = 1;
        else e = recaptureBoth ? 1 : 0;
        if (givesCheck) {
            e = 2;
        } else {
            if (pvNode) {
                if (isPawn && (relativeRank(side, to) >= 5 || isPassedPawnSquare(position, to, side))) e = 2;
                else if (recapture) e = 2;
                else if (pieceCapture &&
                         (depth >= 12 || (position->pieceCount[WHITE] - position->pawnCount[WHITE] - 1 <= 1 &&
                                          position->pieceCount[WHITE] - position->pawnCount[WHITE] ==
                                              position->pieceCount[BLACK] - position->pawnCount[BLACK])))
                    e = 2;
            }
            if (singularCandidate && e < 2 && isSameMove(move, tableMove)) {
                const int s = scoreFromTable(ttSlotScore(hit), ply);
                const int t = s - 40;
                if (t >= -MATE_SCORE + 1 && t <= MATE_SCORE) {
                    unmakeMove(thread);
                    PVLine singularPv;
                    singularPv.length = 0;
                    const int v = search(thread, t - 1, t, ply, depth / 2, false, false, &singularPv,
                                         int(toPackedMove(tableMove)));
                    makeMove(thread, move);
                    record->givesCheck = givesCheck;
                    if (v < t) e = 2;
                }
            }
        }
        if (internalSearch && !givesCheck) e = 0;
        const int newDepth = depth + e - 2;

        // 16.6 Late-move reduction.
        int r = 0;
        if (!inCheck && e == 0 && depth >= 6 && quiet && !internalSearch) {
            const int stage = stageProgram[picker.stage];
            if (stage != STAGE_CAPTURES && stage != STAGE_KILLERS &&
                !(isPawn && isPassedPawnSquare(position, to, side))) {
                const int d = plies < 63 ? plies : 63;
                const int m = movesSearched < 63 ? movesSearched : 63;
                r = pvNode ? reductionTablePv[d][m] : reductionTable[d][m];
            }
        }

        // 16.7 Search it: the first move of a principal-variation node with the
        // full window, the others on the null window first.
        int v;
        if (!pvNode || best == -MATE_SCORE) {
            v = -search(thread, -beta, -alpha, ply + 1, newDepth - r, pvNode, r > 0, &localPv, int(NO_MOVE));
            if (r > 0 && v > alpha)
                v = -search(thread, -beta, -alpha, ply + 1, newDepth, pvNode, false, &localPv, int(NO_MOVE));
        } else {
            v = -search(thread, -alpha - 1, -alpha, ply + 1, newDepth - r, false, r > 0, &localPv, int(NO_MOVE));
            if (r > 0 && v > alpha)
                v = -search(thread, -alpha - 1, -alpha, ply + 1, newDepth, false, false, &localPv, int(NO_MOVE));
            if (v > alpha) v = -search(thread, -beta, -alpha, ply + 1, newDepth, true, false, &localPv, int(NO_MOVE));
        }
        // 16.8 Unmake and count.
        unmakeMove(thread);
        ++movesSearched;
        if (quiet) quietList[quietSearched++] = index;
        // 16.9 A quiet move that does not raise best loses history at once.
        if (quiet && v <= best) {
            const int h = thread->historyTable->counters[index];
            thread->historyTable->counters[index] = std::uint16_t(h - depth * h / 256);
        }
        // 16.10 Stop; 16.11 best, alpha, cutoff.
        if (stoppedPastFirstIteration(thread)) return 0;
        if (v > best) {
            best = v;
            if (hasHandler) updatePv(&localPv, pvOut, move);
            if (v > alpha) {
                alpha = v;
                bestMove = move;
                if (v >= beta) break;
            }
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
        const int h = thread->historyTable->counters[index];
        thread->historyTable->counters[index] = std::uint16_t(h + depth * (16384 - h) / 256);
        updateKillers(record, bestMove, position);
        if (best >= beta) {
            for (int i = 0; i < quietSearched; ++i) {
                std::uint16_t& tried = thread->historyTried->counters[quietList[i]];
                ++tried;
                if (tried >= 16384) ageHistoryCounts(thread);
            }
            ++thread->historySuccess->counters[index];
        }
    }

    // 19. Table store (not in a singular test); 20. the score.
    if (!realExcluded) {
        const int bound = best <= alphaAtEntry ? BOUND_UPPER : best >= beta ? BOUND_LOWER : BOUND_EXACT;
        ttStore(thread->transpositionTable, position->hashValue, scoreToTable(best, ply), depth / 2 + 3, int(bestMove),
                bound);
    }
    return best;
}
