#include "search/mate_search.h"

#include <algorithm>
#include <iterator>

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_picker.h"
#include "board/time_tools.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/time_allocation.h"

// The shortest mate found so far (the first root move with the highest
// score) and its principal variation: a stopped search reports it rather than
// the partial line of the iteration it was stopped in.
static thread_local Move bestMateEntry;
static thread_local PVLine bestMatePv;

// At the node interval of the main search's poll the mate search answers
// stop requests and sends the same status reports. It ends at its time limit
// (a test suite's minute, or the clock given with "go mate"; none without
// one), but, as the main search, not while it ponders.
static void pollMateStop(SearchThread* thread)
{
    const std::int64_t now = getTimeMillis();
    thread->lastPollTime = now;
    const bool timeUp = thread->maximumTime != 0 && now - thread->startTime >= thread->maximumTime &&
                        loadRelaxed(thread->ponder) == 0;
    if (loadRelaxed(thread->terminate) || timeUp) storeRelaxed(thread->state, THREAD_STOPPING);
    countStatusPoll(thread);
}

bool hasEvasion(const Position& position)
{
    const Color side = position.activeColor;
    const Color other = 1 - side;
    const Square king = position.kingSquare[side];
    const Bitboard checkers = getAttackers(&position, king, other, position.allPieces);

    // King steps, with the king off the board so that it hides no square behind it.
    const Bitboard withoutKing = position.allPieces & squareClearBit[king];
    Bitboard steps = pieceAttacks[KING][king] & ~position.colorPieces[side];
    Square target;
    while ((target = popHighestSquare(&steps)) >= 0)
        if (getAttackers(&position, target, other, withoutKing) == 0) return true;

    if (checkers == 0) return true;  // not in check: the caller never asks then
    if (checkers & (checkers - 1)) return false;

    const Square checker = getHighestSquare(checkers);
    const Bitboard free = ~(getPinnedPieces(&position, other) | squareBit[king]);
    if (getAttackers(&position, checker, side, position.allPieces) & free) return true;

    const int checkerType = pieceType(position.board[checker]);
    if (checkerType == PAWN) {
        const Square ep = position.enPassantSquare;
        const Square victim = side == WHITE ? ep - 8 : ep + 8;
        if (ep >= 0 && victim == checker &&
            (pieceAttacks[WHITE_PAWN + other][ep] & position.pieceBitboards[WHITE_PAWN + side] & free))
            return true;
        return false;
    }
    if (checkerType != ROOK && checkerType != BISHOP && checkerType != QUEEN) return false;

    Bitboard between = squaresBetween[checker][king];
    while ((target = popHighestSquare(&between)) >= 0)
        if (reachersOf(&position, target, side) & free) return true;
    return false;
}

// A best move's history counter above this halves every counter.
constexpr int MATE_HISTORY_LIMIT = 16384;

void halveMateHistory(SearchThread* thread)
{
    for (std::uint16_t& score : thread->historyTable->counters) score = std::uint16_t((score + 1) / 2);
}

// The moves tried at one ply left: the captures-and-checks picker, then the
// pawn moves that picker never hands out - under-promotions and pawn captures
// or promotions that its exchange filter put on its deferred list, which that
// program drops. Without them a mate by under-promotion, or by a pawn capture
// that loses material, would be missed on the last ply.
struct CheckCandidates {
    MovePicker picker;
    Move extras[112];
    Move taken[64];  // pawn captures and promotions the picker handed out
    int extraCount;
    int extraIndex;
    int takenCount;
    bool pickerDone;
};

static void initCheckCandidates(CheckCandidates* c, Position* position, HistoryTable* history)
{
    initMatePicker(&c->picker, position, history);
    c->extraCount = c->extraIndex = c->takenCount = 0;
    c->pickerDone = false;
}

static void addPawnExtra(CheckCandidates* c, Square from, Square to, bool promotes)
{
    static constexpr int promotions[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
    for (int i = 0; i < (promotes ? 4 : 1); ++i)
        if (c->extraCount < int(std::size(c->extras)))
            c->extras[c->extraCount++] = composeMove(from, to, promotes ? promotions[i] : 0);
}

static void generatePawnExtras(CheckCandidates* c, const Position* position)
{
    const Color side = position->activeColor;
    const Bitboard enemies = position->colorPieces[1 - side];
    const Bitboard epBit = position->enPassantSquare >= 0 ? squareBit[position->enPassantSquare] : 0;
    Bitboard pawns = position->pieceBitboards[WHITE_PAWN + side];
    Square from;
    while ((from = popHighestSquare(&pawns)) >= 0) {
        const bool promotes = (squareBit[from] & seventhRank[side]) != 0;
        Bitboard targets = pieceAttacks[WHITE_PAWN + side][from] & (enemies | epBit);
        if (promotes) targets |= getPawnPushes(side, from, position->allPieces);
        Square to;
        while ((to = popHighestSquare(&targets)) >= 0) addPawnExtra(c, from, to, promotes);
    }
}

static Move nextCheckCandidate(CheckCandidates* c, const Position* position)
{
    if (!c->pickerDone) {
        const Move move = nextMove(&c->picker);
        if (move != NO_MOVE) {
            const bool pawnExtra = pieceType(position->board[getFrom(move)]) == PAWN &&
                                   (fileOf(getFrom(move)) != fileOf(getTo(move)) || getPromotion(move) != 0);
            // A full record only lets a move be tried twice, which is harmless.
            if (pawnExtra && c->takenCount < int(std::size(c->taken))) c->taken[c->takenCount++] = move;
            return move;
        }
        c->pickerDone = true;
        generatePawnExtras(c, position);
    }
    while (c->extraIndex < c->extraCount) {
        const Move move = c->extras[c->extraIndex++];
        bool seen = false;
        for (int i = 0; i < c->takenCount && !seen; ++i) seen = isSameMove(c->taken[i], move);
        if (!seen) return move;
    }
    return NO_MOVE;
}

// The score of a node where no move was searched. On the last ply only
// checks are tried: a side in check whose legal moves give no check is not
// mated, and neither is a side without a checking move. Both score as a draw,
// which is no mate for the attacker within the window either, and no false
// mate score reaches the root's line or the table.
static int scoreWithoutMoves(SearchThread* thread, bool inCheck, int pliesLeft, int ply)
{
    const bool mated = inCheck && (pliesLeft != 1 || !hasEvasion(thread->position));
    return mated ? ply - MATE_SCORE : thread->drawScore[thread->position.activeColor];
}

int mateSearchNode(SearchThread* thread, int alpha, int beta, int ply, int pliesLeft, PVLine* pvOut)
{
    // 1. Entry bookkeeping.
    Position* const position = &thread->position;
    const bool inCheck = !isNotInCheck(*position);
    const int alphaAtEntry = alpha;
    Move bestMove = NO_MOVE;
    pvOut->length = 0;
    if (ply + 1 > thread->selDepth) thread->selDepth = ply + 1;

    // 2. Repetition.
    if (isRepetition(thread, ply)) return 0;

    // 3. Table probe: the table move and the cutoff.
    Move tableMove = NO_MOVE;
    TableProbe hit;
    if (ttLookup(thread->transpositionTable, position->hashValue, &hit)) {
        if (hit.move != NO_MOVE && isPseudoLegal(*position, hit.move)) {
            tableMove = hit.move;
            pvOut->moves[0] = toPackedMove(hit.move);
            pvOut->length = 1;
        }
        if (pliesLeft <= hit.depth) {
            const int tableScore = scoreFromTable(hit.score, ply);
            const int bound = hit.bound;
            if (bound == BOUND_EXACT || (bound == BOUND_UPPER && tableScore <= alpha) ||
                (bound == BOUND_LOWER && tableScore >= beta))
                return tableScore;
        }
    }

    // 4. The moves' source: on the last ply only the checking moves, deeper
    // the picker; the node's undo state, once for all its moves.
    PlyRecord* const record = &thread->plyRecords[ply];
    inheritKillers(thread, ply);

    CheckCandidates candidates;
    if (pliesLeft == 1) initCheckCandidates(&candidates, position, thread->historyTable);
    else initSearchPicker(&candidates.picker, position, record, thread->historyTable, tableMove, inCheck);
    saveUndo(thread);

    // 5. The moves: on the last ply a check without an evasion mates.
    int best = -MATE_SCORE;
    bool searched = false;
    PVLine childPv;
    Move move;
    while ((move = pliesLeft == 1 ? nextCheckCandidate(&candidates, position) : nextMove(&candidates.picker)) !=
           NO_MOVE) {
        countNode<pollMateStop>(thread);
        if (!inRunningState(thread)) return 0;
        if (!makeLegalMove(thread, move)) continue;
        int score;
        childPv.length = 0;
        if (pliesLeft == 1) {
            if (isNotInCheck(*position)) {
                unmakeMove(thread);
                continue;
            }
            score = hasEvasion(*position) ? 0 : MATE_SCORE - 1 - ply;
        } else if (pliesLeft >= 2) {
            score = -mateSearchNode(thread, -beta, -alpha, ply + 1, pliesLeft - 1, &childPv);
        } else {
            score = 0;
        }
        unmakeMove(thread);
        // A stopped subtree's value means nothing: leave without a table entry.
        if (!inRunningState(thread)) return 0;
        searched = true;
        if (score > best) {
            best = score;
            updatePv(&childPv, pvOut, move);
            if (score > alpha) {
                alpha = score;
                bestMove = move;
                if (score >= beta) break;
            }
        }
    }

    // 6. No move searched: mate, stalemate, or no check to try.
    if (!searched) best = scoreWithoutMoves(thread, inCheck, pliesLeft, ply);

    // 7. A quiet best move: killers and history.
    if (bestMove != NO_MOVE && isQuietMove(position, bestMove)) {
        updateKillers(record, bestMove, position);
        std::uint16_t& counter = thread->historyTable->counters[historyIndex(bestMove, position)];
        counter = std::uint16_t(counter + pliesLeft * pliesLeft);
        if (counter > MATE_HISTORY_LIMIT) halveMateHistory(thread);
    }

    // 8. Table store; the score.
    const int bound = best <= alphaAtEntry ? BOUND_UPPER : best >= beta ? BOUND_LOWER : BOUND_EXACT;
    ttStore(thread->transpositionTable, position->hashValue, scoreToTable(best, ply), pliesLeft, int(bestMove), bound);
    return best;
}

static void addFoundMove(MovePicker* found, Move entry)
{
    int i = 0;
    while (i < found->count && !isSameMove(found->moves[i], entry)) ++i;
    if (i == found->count) appendMoveToList(found, entry);
    else if (getMoveScore(found->moves[i]) < getMoveScore(entry)) found->moves[i] = entry;
}

int mateSearchRoot(SearchThread* thread, int alpha, int beta, int pliesLeft, MovePicker* found)
{
    Position* const position = &thread->position;
    const bool inCheck = !isNotInCheck(*position);
    int best = -MATE_SCORE;
    bool searched = false;

    CheckCandidates candidates;
    if (pliesLeft == 1) initCheckCandidates(&candidates, position, thread->historyTable);
    else initSearchPicker(&candidates.picker, position, &thread->plyRecords[0], thread->historyTable, NO_MOVE, inCheck);
    saveUndo(thread);

    PVLine childPv;
    int moveNumber = 0;
    Move move;
    while ((move = pliesLeft == 1 ? nextCheckCandidate(&candidates, position) : nextMove(&candidates.picker)) !=
           NO_MOVE) {
        countNode<pollMateStop>(thread);
        if (!inRunningState(thread)) break;
        if (!makeLegalMove(thread, move)) continue;
        if (pliesLeft == 1 && isNotInCheck(*position)) {
            unmakeMove(thread);
            continue;
        }
        thread->currentMove = int(move);
        thread->currentMoveNumber = ++moveNumber;
        const int v = -mateSearchNode(thread, -beta, -alpha, 1, pliesLeft - 1, &childPv);
        unmakeMove(thread);
        if (!inRunningState(thread)) break;
        searched = true;
        Move entry = move;
        setMoveScore(&entry, v);
        // Every mating move is listed, a slower one after a faster one of
        // this iteration too, and each once, with its shortest mate.
        if (v > alpha) addFoundMove(found, entry);
        if (v >= best) {
            best = v;
            thread->pvScore = v;
            updatePv(&childPv, &thread->pv, entry);
            if (v > alpha) {
                storeRelaxed(thread->bestMove, int(entry));
                if (bestMateEntry == NO_MOVE || v > getMoveScore(bestMateEntry)) {
                    bestMateEntry = entry;
                    bestMatePv = thread->pv;
                }
                sendSearchEvent(thread, NEW_PV);
            }
        }
    }

    if (!searched) return scoreWithoutMoves(thread, inCheck, pliesLeft, 0);
    return best;
}

bool mateSearch(SearchThread* thread, MovePicker* found, int mateIn)
{
    thread->startTime = getTimeMillis();
    thread->startCpuTime = getCpuMillis();
    thread->lastPollTime = thread->startTime + 1;
    thread->pvLinesSent = 0;
    thread->ply = 0;
    thread->pv.length = 0;
    bestMateEntry = NO_MOVE;
    bestMatePv.length = 0;
    clearTranspositionTable(thread->transpositionTable);

    // The legal root moves only give their number; found then collects mates.
    generateLegalMoves(*thread, *found);
    thread->rootMoveCount = found->count;
    found->count = 0;
    storeRelaxed(thread->state, THREAD_RUNNING);
    clearHistory(thread);

    const int lastIteration = std::clamp(mateIn, 0, MAX_MATE_MOVES);
    for (int i = 1; i <= lastIteration && inRunningState(thread); ++i) {
        thread->iterationDepth = 2 * i - 1;
        thread->selDepth = 2 * i - 1;
        mateSearchRoot(thread, MATE_SCORE - 2 * i, MATE_SCORE + 1 - 2 * i, 2 * i - 1, found);
    }
    const bool stopped = !inRunningState(thread);

    thread->endCpuTime = getCpuMillis();
    storeRelaxed(thread->state, THREAD_STOPPING);

    int kept = 0;
    for (int i = 0; i < found->count; ++i)
        if (getMoveScore(found->moves[i]) >= MATE_SCORE + 1 - 2 * lastIteration) found->moves[kept++] = found->moves[i];
    found->count = kept;

    if (stopped) {
        // Report the shortest mate found, not the interrupted iteration's line.
        thread->pv = bestMatePv;
        thread->pvScore = 0;
        if (bestMateEntry != NO_MOVE) {
            storeRelaxed(thread->bestMove, int(bestMateEntry));
            thread->pvScore = getMoveScore(bestMateEntry);
        }
    }
    sendSearchEvent(thread, SEARCH_FINISHED);

    // Its "no mate" bounds (draw scores of lines cut at the last ply) only
    // hold for this search: a normal search must not take cutoffs from them.
    clearTranspositionTable(thread->transpositionTable);
    return !stopped;
}
