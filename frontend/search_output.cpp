/*
 * Turns the events of a running search into UCI text: info lines while it works and, unless the
 * result is held back, a bestmove line at its end. handleUciSearchEvent is the entry: it takes the
 * output lock, picks the lines for the event and, on some events, tests the "go" limits. The
 * formatters write into buffers their callers provide, except formatPv, which returns heap text.
 * uciFlags, ponderMove and the score kept in baseSearch outlive the event, so they are written
 * with the output lock held.
 */
#include "frontend/search_output.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/time_tools.h"
#include "board/output.h"
#include "frontend/uci.h"
#include "search/coordination.h"
#include "search/hash.h"

namespace {

// Asks every thread to stop when the "go" limits on depth or nodes are
// reached: an iteration deeper than the limit has begun, or the node budget
// is spent. Thread 0 checks at each of its events.
void checkSearchLimits(SearchThread* thread)
{
    // The flag latches: while it stays set, later events return here and the stop signal is not
    // sent again.
    if (uciFlags.limitReached) {
        return;
    }
    const int depthLimit = goDepthLimit();
    const UINT64 nodeLimit = goNodeLimit();
    // A limit of 0 means none. With a depth limit of 10, iterationDepth 10 passes and 11 stops the
    // search. Nodes are compared only at events, so the final count can exceed the budget.
    const bool depthReached = depthLimit > 0 && thread->iterationDepth > depthLimit;
    const bool nodesReached = nodeLimit > 0 && totalNodeCount() >= nodeLimit;
    if (depthReached || nodesReached) {
        uciFlags.limitReached = 1;
        signalStopAll();
    }
}

void sendCurrmoveLine(const SearchThread* thread)
{
    char move[MOVE_TEXT_SIZE];
    formatMove(Move(thread->currentMove), move);
    sendUciLine("info depth %d seldepth %d currmove %s currmovenumber %d", thread->iterationDepth, thread->selDepth,
                move, thread->currentMoveNumber);
}

void sendStatusLine(const SearchThread* thread)
{
    const double elapsed = getReportedMillis(thread);
    const UINT64 nodes = totalNodeCount();
    // The floor of one millisecond keeps the division defined: 500 nodes at 0 ms give 500000 nps.
    const double seconds = elapsed / 1000.0 > 0.001 ? elapsed / 1000.0 : 0.001;
    sendUciLine("info time %.0f nodes %" PRIu64 " nps %.0f hashfull %.0f tbhits %" PRId64, elapsed, nodes,
                double(nodes) / seconds, ttHashfull(thread->transpositionTable), thread->tablebaseHits);
}

}  // namespace

double getElapsedMillis(const SearchThread* thread) { return double(thread->lastPollTime - thread->startTime); }

double getReportedMillis(const SearchThread* thread) { return double(getTimeMillis() - thread->startTime); }

void formatSquare(Square square, char* out)
{
    // The low three bits are the file and the next three the rank: square 28 gives 4 and 3, "e4".
    out[0] = char('a' + (square & 7));
    out[1] = char('1' + ((square >> 3) & 7));
    out[2] = '\0';
}

void formatMove(Move move, char* out)
{
    formatSquare(getFrom(move), out);
    formatSquare(getTo(move), out + 2);
    // The second formatSquare has already ended the text at out[4]; a promotion overwrites that
    // NUL with its lower-case letter and uses the sixth byte for a new one.
    const int promotion = getPromotion(move);
    const char letter = pieceLetters[promotion];
    if (promotion != 0 && letter != 0) {
        out[4] = char(letter - 'A' + 'a');
        out[5] = '\0';
    }
}

void formatUciScore(int score, char* out)
{
    // The bounds themselves still count as centipawns: 29500 gives "cp 29500", 29501 a mate.
    if (score > MATE_TEXT_THRESHOLD) {
        snprintf(out, SCORE_UCI_SIZE, "mate %d", movesToMate(score));
    } else if (score < -MATE_TEXT_THRESHOLD) {
        snprintf(out, SCORE_UCI_SIZE, "mate -%d", movesToMate(score));
    } else {
        snprintf(out, SCORE_UCI_SIZE, "cp %d", score);
    }
}

char* formatPv(const SearchThread* thread)
{
    char* text = static_cast<char*>(calloc(PV_TEXT_SIZE, 1));
    if (text == nullptr) {
        return nullptr;
    }
    // Eight moves of at most five characters with seven blanks need 48 bytes with the NUL, well
    // within PV_TEXT_SIZE.
    const int length = thread->pv.length < PV_MAX ? thread->pv.length : PV_MAX;
    char* p = text;
    for (int i = 0; i < length && i < PV_TEXT_MOVES; ++i) {
        const Move move = thread->pv.moves[i];
        if (move == NO_MOVE) break;
        if (i > 0) *p++ = ' ';
        formatMove(move, p);
        p += strlen(p);
    }
    return text;
}

// The fields of the PV line with "pv" and its moves last, as GUIs read every
// word after "pv" as a move.
void sendPvLine(SearchThread* thread)
{
    char* pv = formatPv(thread);
    char score[SCORE_UCI_SIZE];
    formatUciScore(thread->pvScore, score);
    const UINT64 nodes = loadRelaxed(thread->nodeCount);
    const char* moves = pv != nullptr ? pv : "";
    // If formatPv found no memory or no move, the line goes out without its "pv" part. The node
    // count is this thread's own, unlike the total in the status line.
    sendUciLine("info depth %d seldepth %d time %.0f nodes %" PRIu64 " score %s tbhits %" PRId64 "%s%s",
                thread->iterationDepth, thread->selDepth, getReportedMillis(thread), nodes, score,
                thread->tablebaseHits, moves[0] != '\0' ? " pv " : "", moves);
    free(pv);
    thread->pvLinesSent++;
}

void sendPvInfo(SearchThread* thread)
{
    if (getElapsedMillis(thread) >= 250) {
        sendPvLine(thread);
    }
}

void sendBestMove(SearchThread* thread)
{
    sendPvLine(thread);
    const Move best = Move(loadRelaxed(thread->bestMove));
    if (best == NO_MOVE || !isLegalMove(thread->rootPosition, best)) {
        // No legal move at the root, or no mate found: the protocol's null move.
        ponderMove = NO_MOVE;
        sendUciLine("bestmove 0000");
        uciFlags.bestMoveSent = 1;
        return;
    }
    baseSearch.previousSearchScore = getMoveScore(best);
    // The second PV move is only a candidate until the checks below; a shorter PV offers none.
    ponderMove = thread->pv.length >= 2 ? Move(thread->pv.moves[1]) : NO_MOVE;

    static SearchThread scratch;  // used under outputMutex only
    setupFromPosition(&scratch, &thread->rootPosition);
    playMove(&scratch, best);

    char bestText[MOVE_TEXT_SIZE];
    formatMove(best, bestText);
    // The candidate answers the PV's first move, so it counts only if that move is the one being
    // sent, and its legality is tested after best has been played on the scratch board.
    if (ponderMove != NO_MOVE && isSameMove(Move(thread->pv.moves[0]), best) &&
        isLegalMove(scratch.position, ponderMove)) {
        char ponderText[MOVE_TEXT_SIZE];
        formatMove(ponderMove, ponderText);
        sendUciLine("bestmove %s ponder %s", bestText, ponderText);
    } else {
        ponderMove = NO_MOVE;
        sendUciLine("bestmove %s", bestText);
    }
    uciFlags.bestMoveSent = 1;
}

void handleUciSearchEvent(int event, SearchThread* thread)
{
    lockOutput();
    // SEARCH_FINISHED must still clear the running flags here, though no line is written.
    if (uciFlags.quitting) {
        // The program is leaving: nothing more goes to the peer.
        if (event == SEARCH_FINISHED) {
            uciFlags.searchRunning = 0;
            uciFlags.pondering = 0;
        }
        unlockOutput();
        return;
    }
    switch (event) {
    case ROOT_MOVE:
        checkSearchLimits(thread);
        if (getElapsedMillis(thread) >= 500) {
            sendCurrmoveLine(thread);
        }
        break;
    case NEW_PV:
        sendPvLine(thread);
        checkSearchLimits(thread);
        break;
    case SEARCH_STATUS:
        sendStatusLine(thread);
        if (getElapsedMillis(thread) >= 500) {
            sendCurrmoveLine(thread);
        }
        // Until a first PV line has gone out, status events supply one, subject to the 250 ms
        // threshold.
        if (thread->pvLinesSent == 0) {
            sendPvInfo(thread);
        }
        checkSearchLimits(thread);
        break;
    case PV_REFRESH: sendPvInfo(thread); break;
    case SEARCH_FINISHED:
        // A ponder or infinite search holds its result for "ponderhit" or "stop".
        if (!uciFlags.pondering && !uciFlags.infiniteSearch) {
            sendBestMove(thread);
        }
        // Cleared only after the test above has read pondering; a held search therefore counts as
        // finished although its bestmove has not been sent here.
        uciFlags.searchRunning = 0;
        uciFlags.pondering = 0;
        break;
    default: break;
    }
    unlockOutput();
}
