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
#include "tablebase/file_discovery.h"
#include "tablebase/probe.h"

void initializeSearch()
{
    initializeReductionTables();
}

int cachedStaticEval(SearchThread* thread, int ply)
{
    PlyRecord& record = thread->plyRecords[ply];
    if (record.staticEvalValid) return record.staticEval;
    EvalInfo info;
    record.staticEval = evaluate(&thread->position, &info, thread->pawnHashTable, thread->kingShelterCache);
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

int search(SearchThread* thread, int alpha, int beta, int ply, int depth, bool pvNode, bool reducedFlag,
           PVLine* pvOut, int excludedMove)
{
    int best = -MATE_SCORE;
    Move bestMove = NO_MOVE;
    const int alphaAtEntry = alpha;
    PlyRecord* const record = &thread->plyRecords[ply];
    const PlyRecord* const previous = &thread->plyRecords[ply - 1];
    record->staticEvalValid = 0;
    if (ply + 1 > thread->selDepth) thread->selDepth = ply + 1;
    pvOut->length = 0;

    if (depth < 2) return quiesce(thread, alpha, beta, ply, 0, pvNode, pvOut);

    countNode(thread);
    if (mustStop(thread)) return 0;

    Position* const position = &thread->position;
    const Color side = position->activeColor;
    if (position->halfMoveClock > 100) return thread->drawScore[side];
    if (isRepetition(thread, ply)) return thread->drawScore[side];

    const bool realExcluded = excludedMove != int(NO_MOVE) && excludedMove != 0;
    const bool internalSearch = excludedMove == 0;
    const bool inCheck = previous->givesCheck != 0;
    const bool hasHandler = thread->eventHandler != nullptr;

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

    // Table probe.
    Move tableMove = NO_MOVE;
    HashEntry* tableEntry = nullptr;
    bool singularCandidate = false;
    if (!realExcluded) {
        UINT64 data;
        tableEntry = ttProbeEntry(thread->transpositionTable, position->hashValue, &data);
        if (tableEntry != nullptr) {
            const int tableDepth = int(std::int8_t(dataDepth(data)));
            tableMove = Move(std::uint16_t(dataMove(data)));
            if (tableMove != NO_MOVE) {
                if (!isPseudoLegal(*position, tableMove)) {
                    tableMove = NO_MOVE;
                } else if (hasHandler) {
                    pvOut->moves[0] = toPackedMove(tableMove);
                    pvOut->length = 1;
                }
            }
            if (!pvNode && depth <= 2 * tableDepth - 6 && !internalSearch) {
                const int s = scoreFromTable(int(std::int16_t(dataScore(data))), ply);
                const int bound = int(dataBound(data));
                if (bound == BOUND_EXACT) return s;
                if (bound == BOUND_UPPER && s <= alpha) return s <= -MATE_BOUND ? alpha : s;
                if (bound == BOUND_LOWER && s >= beta) return s >= MATE_BOUND ? beta : s;
            }
            if (depth >= (pvNode ? 12 : 16) && excludedMove == int(NO_MOVE) && tableMove != NO_MOVE &&
                dataBound(data) == BOUND_LOWER && 2 * tableDepth - 6 >= depth - 6)
                singularCandidate = true;
        }
    }

    if (ply >= 64) return cachedStaticEval(thread, ply);

    // Mate distance.
    if (alpha < ply - MATE_SCORE && !inCheck) {
        alpha = ply - MATE_SCORE;
        if (alpha >= beta) return alpha;
    }
    if (beta > MATE_SCORE + 1 - ply) {
        beta = MATE_SCORE + 1 - ply;
        if (beta <= alpha) return beta;
    }

    saveUndo(thread);

    const int plies = depth / 2;
    PVLine localPv;
    localPv.moves[0] = toPackedMove(NO_MOVE);
    localPv.length = 0;
    Move threatMove = NO_MOVE;
    bool skipThreatReturn = false;

    // Razoring.
    if (!pvNode && plies <= 3 && previous->moveMade != 0 && !inCheck && tableMove == NO_MOVE &&
        excludedMove == int(NO_MOVE) && alpha > -MATE_BOUND && beta < MATE_BOUND && !hasPawnOnSeventh(position)) {
        const int t = alpha - razorMargin[plies];
        if (cachedStaticEval(thread, ply) < t) {
            const int v = quiesce(thread, t - 1, t, ply, 0, pvNode, pvOut);
            if (v < t) return v;
        }
    }

    // Null move.
    if (depth >= 4 && !inCheck && !pvNode && alpha > -MATE_SCORE && excludedMove == int(NO_MOVE) &&
        position->pieceCount[side] - position->pawnCount[side] >= 2 && countSafeMobility(position, side) >= 6) {
        const int eval = cachedStaticEval(thread, ply);
        if (eval >= beta - threatLimit) {
            int newDepth = depth - 6;
            if (depth >= 14 && eval > beta + valuePawnEndgame) newDepth = depth - 8;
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
            if (v < beta && !skipThreatReturn && reducedFlag && depth >= 10 && v < beta - threatLimit)
                return beta - 1;
        }
    }

    // Internal iterative deepening.
    if (tableMove == NO_MOVE && depth >= (pvNode ? 6 : 14) &&
        (pvNode || (!inCheck && cachedStaticEval(thread, ply) >= beta - 100))) {
        search(thread, alpha, beta, ply, pvNode ? depth - 4 : depth / 2, pvNode, false, &localPv,
               realExcluded ? excludedMove : 0);
        if (localPv.length > 0 && isPseudoLegal(*position, localPv.moves[0])) tableMove = localPv.moves[0];
    }

    inheritKillers(thread, ply);

    MovePicker picker;
    initSearchPicker(&picker, position, record, thread->historyTable, tableMove, inCheck);

    int quietList[MAX_PICKER_MOVES];
    int movesSearched = 0;
    int quietSearched = 0;
    const Move lastMove = Move(previous->moveMade);
    const bool lastMoveReal = !isNullMove(lastMove);
    const Square lastTo = getTo(lastMove);

    for (Move move = nextMove(&picker); move != NO_MOVE; move = nextMove(&picker)) {
        if (int(toPackedMove(move)) == excludedMove) continue;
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

        // History pruning.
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

        if (!makeLegalMove(thread, move)) continue;
        const bool givesCheck = !isNotInCheck(*position);
        record->givesCheck = givesCheck;

        // Extension.
        int e = 0;
        if (inCheck && picker.count <= 1)
            e = 2;
        else if (inCheck && picker.count == 2 && pvNode)
            e = 1;
        else
            e = recaptureBoth ? 1 : 0;
        if (givesCheck) {
            e = 2;
        } else {
            if (pvNode) {
                if (isPawn && (relativeRank(side, to) >= 5 || isPassedPawnSquare(position, to, side)))
                    e = 2;
                else if (recapture)
                    e = 2;
                else if (pieceCapture &&
                         (depth >= 12 || (position->pieceCount[WHITE] - position->pawnCount[WHITE] - 1 <= 1 &&
                                          position->pieceCount[WHITE] - position->pawnCount[WHITE] ==
                                              position->pieceCount[BLACK] - position->pawnCount[BLACK])))
                    e = 2;
            }
            if (singularCandidate && e < 2 && isSameMove(move, tableMove)) {
                const int s = scoreFromTable(int(std::int16_t(entryScore(tableEntry))), ply);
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

        // Late-move reduction.
        int r = 0;
        if (!inCheck && e == 0 && depth >= 6 && quiet && !internalSearch) {
            const int stage = stageProgram[picker.stage];
            if (stage != STAGE_CAPTURES && stage != STAGE_KILLERS && !(isPawn && isPassedPawnSquare(position, to, side))) {
                const int d = plies < 63 ? plies : 63;
                const int m = movesSearched < 63 ? movesSearched : 63;
                r = pvNode ? reductionTablePv[d][m] : reductionTable[d][m];
            }
        }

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
        unmakeMove(thread);
        ++movesSearched;
        if (quiet) quietList[quietSearched++] = index;
        if (quiet && v <= best) {
            const int h = thread->historyTable->counters[index];
            thread->historyTable->counters[index] = std::uint16_t(h - depth * h / 256);
        }
        if (searchStopped(thread)) return 0;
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

    if (best == -MATE_SCORE) {
        if (realExcluded) return beta - 1;
        best = inCheck ? ply - MATE_SCORE : thread->drawScore[side];
    }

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

    if (!realExcluded) {
        const int bound = best <= alphaAtEntry ? BOUND_UPPER : best >= beta ? BOUND_LOWER : BOUND_EXACT;
        ttStore(thread->transpositionTable, position->hashValue, scoreToTable(best, ply), depth / 2 + 3,
                int(bestMove), bound);
    }
    return best;
}
