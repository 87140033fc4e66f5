#include "search/iterative_deepening.h"

#include <algorithm>

#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_picker.h"
#include "board/position.h"
#include "board/time_tools.h"
#include "search/coordination.h"
#include "search/evaluation.h"
#include "search/hash.h"
#include "search/search.h"

// Margins in evaluation units (a pawn is worth about 100).
//
// A root score more than SCORE_DROP_MARGIN below the last iteration's marks
// the score as dropping (a ponder hit then lets the search go on past its
// target).
constexpr int SCORE_DROP_MARGIN = 50;
// Iteration 1 finds an easy move: the only one, or one this far ahead of the
// second. Past the first EARLY_ITERATIONS a root move other than the first
// that becomes best takes it back and counts as a change of best move.
constexpr int EASY_MOVE_MARGIN = 150;
constexpr int EARLY_ITERATIONS = 4;
// The aspiration window: this wide on each side of the guess, each side
// widened by the step after a failure, the full window after the last try.
constexpr int ASPIRATION_WINDOW = 20;
constexpr int ASPIRATION_STEP = 10;
constexpr int ASPIRATION_TRIES = 5;
// The time rules' score range counts from this fraction of the target time.
constexpr int SCORE_RANGE_START_DIVISOR = 32;
// A test position ends the search once solved with a winning score, or
// solved in SOLVED_ITERATIONS running iterations with a score of at least
// SOLVED_SCORE or after SOLVED_TIME_MS.
constexpr int SOLVED_WINNING_SCORE = 20000;
constexpr int SOLVED_ITERATIONS = 2;
constexpr int SOLVED_SCORE = 25;
constexpr std::int64_t SOLVED_TIME_MS = 3000;

static inline bool isScoreDrop(const SearchThread* thread, int score)
{
    return score < thread->lastIterationScore - SCORE_DROP_MARGIN;
}

static inline void noteScoreDrop(SearchThread* thread, int score)
{
    if (isScoreDrop(thread, score)) storeRelaxed(thread->scoreDropping, 1);
}

void reportBestMove(SearchThread* thread, Move* rootEntry, int score, const PVLine* childPv)
{
    // A stopped search keeps its last result; iteration 1's results stand,
    // and a search never ends without a move.
    if (stoppedPastFirstIteration(thread) && std::uint16_t(loadRelaxed(thread->bestMove)) != std::uint16_t(NO_MOVE))
        return;
    *rootEntry = Move(toPackedMove(*rootEntry)) | Move(std::uint16_t(score)) << 16;
    thread->pvScore = score;
    if (thread->eventHandler != nullptr) updatePv(childPv, &thread->pv, *rootEntry);
    storeRelaxed(thread->bestMove, int(*rootEntry));
    if (thread->iterationDepth > EARLY_ITERATIONS && thread->currentMoveNumber > 1) {
        thread->easyMove = 0;
        thread->bestMoveChanged = 1;
    }
    sendSearchEvent(thread, NEW_PV);
}

int aspirationSearch(SearchThread* thread, PVLine* childPv, Move* rootEntry, int alpha, int depth, int guess)
{
    int lo = std::max(guess - ASPIRATION_WINDOW, alpha);
    int hi = std::min(guess + ASPIRATION_WINDOW, MATE_SCORE);
    int fails = 0;
    int stepDown = ASPIRATION_WINDOW, stepUp = ASPIRATION_WINDOW;
    for (;;) {
        const int score = -search(thread, -hi, -lo, 1, depth - ONE_PLY, true, false, childPv, int(NO_MOVE));
        noteScoreDrop(thread, score);
        if (score <= alpha) return -MATE_SCORE;
        if (score >= hi) {
            reportBestMove(thread, rootEntry, score, childPv);
        } else if (score > lo) {
            return score;
        }
        // A stopped search returns 0 at once; widening again would loop.
        if (stoppedPastFirstIteration(thread)) return score;
        if (++fails >= ASPIRATION_TRIES) {
            lo = -MATE_SCORE;
            hi = MATE_SCORE;
        } else {
            stepDown += ASPIRATION_STEP;
            stepUp += ASPIRATION_STEP;
            lo = std::max(score - stepDown, alpha);
            hi = std::min(score + stepUp, MATE_SCORE);
        }
    }
}

// The scores of one search that the time rules weigh: the lowest and the
// highest after a thirty-second of the target.
struct IterationScoreRange {
    int lowest = MATE_SCORE;
    int highest = -MATE_SCORE;
};

// What the time rules read after an iteration.
struct IterationClock {
    std::int64_t elapsed;
    int score;        // of the best move
    int last;         // of the iteration before
    int spread;       // of the range and the previous search's score
    bool lateEnough;  // a thirty-second of the target has passed
};

// Time bookkeeping after an iteration: the score range, the spread, and the
// score that the next iteration compares with.
static IterationClock noteIteration(SearchThread* thread, IterationScoreRange* range)
{
    IterationClock clock;
    clock.elapsed = getTimeMillis() - thread->startTime;
    clock.score = getMoveScore(Move(loadRelaxed(thread->bestMove)));
    clock.last = thread->lastIterationScore;
    const int previous = thread->previousSearchScore;
    clock.lateEnough = clock.elapsed >= thread->targetTime / SCORE_RANGE_START_DIVISOR;
    if (clock.lateEnough) {
        range->lowest = std::min(range->lowest, clock.score);
        range->highest = std::max(range->highest, clock.score);
    }
    clock.spread = std::max(previous, range->highest) - std::min(previous, range->lowest);
    thread->lastIterationScore = clock.score;
    return clock;
}

// Time decisions after an iteration: true when the search ends. A stopped
// thread ends; past the iteration's target a ponder search notes that it got
// there and goes on, any other search with a clock ends.
static bool timeEndsSearch(SearchThread* thread, const IterationClock& clock)
{
    const std::int64_t target = iterationTarget(thread, clock.score, clock.last, clock.spread, clock.lateEnough);
    if (!inRunningState(thread)) return true;
    if (thread->maximumTime != 0 && clock.elapsed >= target) {
        if (!loadRelaxed(thread->ponder)) return true;
        storeRelaxed(thread->targetReachedWhilePondering, 1);
    }
    return false;
}

int runIterativeDeepening(SearchThread* thread, const MovePicker* solutions, int depthLimit)
{
    // 1. A new game starts from empty tables; the evaluation's weights are
    // options that may have changed since the last search.
    if (newGameFlag.exchange(0, std::memory_order_relaxed) != 0) {
        clearTranspositionTable(thread->transpositionTable);
        clearPawnHashTable(thread->pawnHashTable);
        clearKingShelterCache(thread->kingShelterCache);
    }
    if (thread->evaluationCache != nullptr) clearEvaluationCache(thread->evaluationCache);
    // 2. History scores from 0, tried and success counts from 1.
    clearHistory(thread);
    std::fill(std::begin(thread->historyTried->counters), std::end(thread->historyTried->counters), 1);
    std::fill(std::begin(thread->historySuccess->counters), std::end(thread->historySuccess->counters), 1);

    // 3. The clock and the per-search fields.
    thread->startTime = getTimeMillis();
    thread->startCpuTime = getCpuMillis();
    thread->tablebaseHits = 0;
    thread->lastIterationScore = -MATE_SCORE;
    thread->lastPollTime = thread->startTime + 1;
    thread->pvLinesSent = 0;
    thread->easyMove = 0;
    storeRelaxed(thread->targetReachedWhilePondering, 0);
    thread->ply = 0;

    // 4. The root list, in score order.
    MovePicker rootList;
    generateLegalMoves(*thread, rootList);
    saveUndo(thread);
    thread->rootMoveCount = rootList.count;
    storeRelaxed(thread->bestMove, int(NO_MOVE | Move(std::uint16_t(-MATE_SCORE)) << 16));

    const int lastIteration = depthLimit >= 1 && depthLimit < MAX_ITERATIONS ? depthLimit : MAX_ITERATIONS;
    Position* const position = &thread->position;
    IterationScoreRange range;
    int solved = 0;
    UINT64 snapshot = loadRelaxed(thread->nodeCount);
    PVLine childPv;
    childPv.length = 0;

    // 5. The iterations.
    for (int iteration = 1; iteration <= lastIteration; ++iteration) {
        // 5.1 Iteration start; 5.2 the list keeps its order under fresh
        // scores, the root is evaluated.
        thread->bestMoveChanged = 0;
        thread->iterationDepth = iteration;
        int iterationBest = -MATE_SCORE;
        int alpha = -MATE_SCORE;
        for (int i = 0; i < rootList.count; ++i) setMoveScore(&rootList.moves[i], -MATE_SCORE - 1 - i);
        storeRelaxed(thread->scoreDropping, 0);
        thread->selDepth = iteration;
        thread->plyRecords[0].staticEvalValid = 0;
        cachedStaticEval(thread, 0);

        // 5.3 The root moves.
        for (int i = 0; i < rootList.count; ++i) {
            // 5.3.1 Make the move; 5.3.2 a check is searched a ply deeper.
            Move* const entry = &rootList.moves[i];
            const Move move = *entry;
            thread->currentMoveNumber = i + 1;
            thread->currentMove = int(move);
            makeMove(thread, move);
            sendSearchEvent(thread, ROOT_MOVE);
            const bool givesCheck = !isNotInCheck(*position);
            thread->plyRecords[0].givesCheck = givesCheck;
            const int depth = iteration * ONE_PLY + (givesCheck ? ONE_PLY : 0);

            // 5.3.3 Search it: full window in iteration 1, else an aspiration
            // window for the first move and the null window for the others.
            int score;
            if (iteration == 1) {
                score = -search(thread, -MATE_SCORE, -alpha, 1, depth - ONE_PLY, true, false, &childPv, int(NO_MOVE));
                noteScoreDrop(thread, score);
            } else if (iterationBest == -MATE_SCORE) {
                score = aspirationSearch(thread, &childPv, entry, alpha, depth, thread->lastIterationScore);
                noteScoreDrop(thread, score);
            } else {
                score = -search(thread, -alpha - 1, -alpha, 1, depth - ONE_PLY, false, false, &childPv, int(NO_MOVE));
                if (score > alpha) {
                    storeRelaxed(thread->scoreDropping, 1);
                    score = -search(thread, -alpha - 1, -alpha, 1, depth - ONE_PLY, true, false, &childPv,
                                    int(NO_MOVE));
                    if (score > alpha) score = aspirationSearch(thread, &childPv, entry, alpha, depth, score);
                }
            }
            // 5.3.4 Unmake; a stopped iteration's move counts for nothing.
            unmakeMove(thread);
            if (stoppedPastFirstIteration(thread)) break;
            // 5.3.5 Its score, a new best move; 5.3.6 the dropping flag.
            if (score > iterationBest || iteration == 1) setMoveScore(entry, score);
            if (score > iterationBest) {
                iterationBest = score;
                if (score > alpha) {
                    if (iteration > 1) alpha = score;
                    reportBestMove(thread, entry, score, &childPv);
                }
            }
            storeRelaxed(thread->scoreDropping, isScoreDrop(thread, iterationBest) ? 1 : 0);
        }

        // 5.4 Sort by the scores; 5.5 an easy move after iteration 1.
        sortMoves(&rootList);
        if (iteration == 1)
            thread->easyMove = rootList.count < 2 ||
                               getMoveScore(rootList.moves[0]) > getMoveScore(rootList.moves[1]) + EASY_MOVE_MARGIN;

        // 5.6 Time bookkeeping.
        const IterationClock clock = noteIteration(thread, &range);
        const int score = clock.score;

        // 5.7 Test positions: the run of solved iterations and its node count.
        if (solutions != nullptr && containsMove(solutions, Move(loadRelaxed(thread->bestMove)))) {
            if (++solved == 1) snapshot = loadRelaxed(thread->nodeCount);
        } else {
            solved = 0;
            snapshot = loadRelaxed(thread->nodeCount);
        }

        // 5.8 Time decisions; 5.9 a mate within the plies searched; 5.10 a
        // test position solved often enough.
        if (timeEndsSearch(thread, clock)) break;
        if (score <= iteration - MATE_SCORE || score >= MATE_SCORE - iteration) break;
        if (solved > 0) {
            if (score > SOLVED_WINNING_SCORE) break;
            if (solved >= SOLVED_ITERATIONS &&
                (score >= SOLVED_SCORE || getTimeMillis() - thread->startTime >= SOLVED_TIME_MS))
                break;
        }
    }

    // 6. End of search. A root with legal moves always has a best move to report.
    if (std::uint16_t(loadRelaxed(thread->bestMove)) == std::uint16_t(NO_MOVE) && rootList.count > 0)
        storeRelaxed(thread->bestMove, int(rootList.moves[0]));
    storeRelaxed(thread->targetReachedWhilePondering, 1);
    storeRelaxed(thread->state, THREAD_STOPPING);
    advanceGeneration(thread->transpositionTable);
    thread->endCpuTime = getCpuMillis();
    sendSearchEvent(thread, SEARCH_FINISHED);
    storeRelaxed(thread->nodeCount, snapshot);
    return loadRelaxed(thread->bestMove);
}

void resetSearchThread(SearchThread* thread)
{
    storeRelaxed(thread->nodeCount, UINT64(0));
    recalculatePosition(&thread->position);
    thread->transpositionTable = &auxTranspositionTable;
    thread->drawScore[0] = thread->drawScore[1] = 0;
    for (int ply = 0; ply < MAX_SEARCH_PLY; ++ply)
        for (std::uint32_t& killer : thread->plyRecords[ply].killers) killer = NO_MOVE;
}
