#include "frontend/suite_runner.h"

#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/move_picker.h"
#include "board/output.h"
#include "board/text_tools.h"
#include "board/time_tools.h"
#include "frontend/game_record.h"
#include "frontend/pgn.h"
#include "frontend/text_format.h"
#include "search/coordination.h"
#include "search/evaluation.h"
#include "search/iterative_deepening.h"
#include "search/mate_search.h"

namespace {

// The template of every test search and its request; only the main thread
// writes them, and only while no search runs.
SearchThread testThread;
SearchRequest testRequest;

void prepareTemplate(SearchThread* thread)
{
    thread->targetTime = TEST_SEARCH_MILLIS;
    thread->maximumTime = TEST_SEARCH_MILLIS;
    thread->ponder = 0;
    thread->previousSearchScore = 0;
    // The search threads bring caches of their own; the static evaluation
    // of "-d" runs in the main thread while none of them runs and borrows
    // those of the first slot.
    thread->pawnHashTable = &pawnHashTables[0];
    thread->kingShelterCache = &kingShelterCaches[0];
}

// A search that finds nothing must not report what the previous test left.
void clearSearchResults(SearchThread* thread)
{
    thread->bestMove = int(NO_MOVE);
    thread->pv.length = 0;
    thread->pvScore = 0;
    thread->iterationDepth = 0;
    thread->selDepth = 0;
    thread->eventHandler = handleTestSearchEvent;
}

void collectSolutions(const GameRecord* game, SearchRequest* request, SearchThread* thread)
{
    initMoveList(&request->solutions, &thread->position);
    for (const MoveNode* node = game->firstMove; node != nullptr; node = node->variation) {
        appendMoveToList(&request->solutions, getNodeMove(node));
    }
}

// The moves of a test that "SetUp" "0" puts at the initial position were
// written for its FEN: they are not read, since from the initial position
// they would be illegal and end the whole run. The test is not solved either
// way.
bool movesFitThePosition(const GameRecord* game) { return game->FEN[0] == '\0' || startsFromFen(game); }

}  // namespace

int mateProblemDepth(const char* whiteTag)
{
    const char* mark = std::strstr(whiteTag, "[#");
    if (mark == nullptr) return -1;
    const long depth = std::strtol(mark + 2, nullptr, 10);
    return depth < 0 ? 0 : depth > MAX_MATE_MOVES ? MAX_MATE_MOVES : int(depth);
}

void runSearchAndWait(SearchRequest* request)
{
    startSearchThreads(request);
    waitForSearchThreads();
}

bool solveTestPosition(SearchRequest* request)
{
    runSearchAndWait(request);
    return containsMove(&request->solutions, Move(loadRelaxed(request->result)));
}

bool solveMateProblem(SearchRequest* request)
{
    runSearchAndWait(request);
    // Out of time, the moves found so far are no answer.
    if (loadRelaxed(request->mateComplete) == 0) return false;
    if (request->found.count != request->solutions.count) return false;
    for (int i = 0; i < request->solutions.count; ++i) {
        if (!containsMove(&request->found, request->solutions.moves[i])) return false;
    }
    return true;
}

bool evaluateTestPosition(SearchRequest* request)
{
    SearchThread* thread = request->thread;
    resetSearchThread(thread);
    EvalInfo info{};
    evaluate(&thread->rootPosition, &info, thread->pawnHashTable, thread->kingShelterCache);
    return true;
}

char* formatPvSan(SearchThread* thread)
{
    GameRecord game{};
    initGameRecord(&game);
    gameFromPv(thread, &game);
    char* text = game.firstMove != nullptr ? writeMovetext(game.firstMove, "") : nullptr;
    clearGameRecord(&game);
    if (text == nullptr) {
        text = static_cast<char*>(std::calloc(1, 1));
    } else {
        trimWhitespace(text);
    }
    return text;
}

void printTestProgress(int depth, long elapsedMillis, const char* pvText, int score, UINT64 nodes, Color sideToMove)
{
    char clock[CLOCK_TEXT_SIZE];
    formatClockTime(elapsedMillis / 1000, clock, sizeof clock);
    char nodeText[THOUSANDS_TEXT_SIZE];
    formatThousands(nodes, nodeText, sizeof nodeText);
    // Scores are shown from White's side; a mate score keeps its distance.
    if (sideToMove == BLACK) score = score > 20000 ? 1 - score : -score;
    char scoreText[SCORE_TEXT_SIZE];
    formatScore(score, scoreText, sizeof scoreText);
    logLine("%d: %s %s (%s) %s\n", depth, clock, pvText != nullptr ? pvText : "", scoreText, nodeText);
}

void handleTestSearchEvent(int event, SearchThread* thread)
{
    if (event == SEARCH_FINISHED) {
        const long msec = long(thread->endCpuTime - thread->startCpuTime);
        const UINT64 nodes = totalNodeCount();
        logLine("%llu nodes in %ld msec\n", static_cast<unsigned long long>(nodes), msec);
        if (msec > 1000) logLine("%llu knps\n", static_cast<unsigned long long>(nodes / UINT64(msec)));
    } else if (event == NEW_PV || event == PV_REFRESH) {
        char* text = formatPvSan(thread);
        printTestProgress(thread->iterationDepth, long(getTimeMillis() - thread->startTime), text, thread->pvScore,
                          loadRelaxed(thread->nodeCount), thread->rootPosition.activeColor);
        std::free(text);
    }
}

int runTestSuite(const char* fileName)
{
    // 1. The file and its index.
    PgnFile pgn{};
    if (openPgnFile(&pgn, fileName) != 0) {
        closePgnFile(&pgn);
        return -1;
    }
    GrowString unsolved;
    initGrowString(&unsolved);
    const long long gameCount = pgn.gameCount;
    logLine("\nProcessing file '%s' [%lld game(s)]\n", fileName, gameCount);

    // 2. The template every test's search starts from, with its minute.
    prepareTemplate(&testThread);
    testRequest.thread = &testThread;
    testRequest.depthLimit = 0;
    int solved = 0;
    UINT64 nodes = 0;

    for (long long i = 1; i <= gameCount; ++i) {
        // 3. The test's record.
        GameRecord* game = readPgnGame(&pgn, i, movesFitThePosition);
        if (game == nullptr) continue;
        logLine("\n%lld (%lld): %s-%s\n", i, gameCount, game->White, game->Black);
        // 4. A test whose position cannot be set up, or without a solution,
        // cannot be solved; it must not search the previous test's position.
        // With "SetUp" "0" its moves were not read.
        bool runnable = false;
        if (setupFromFen(&testThread, game->FEN) != 0) {
            logLine("### Test %lld: FEN \"%s\" refused: not solved.\n", i, game->FEN);
        } else if (!startsFromFen(game)) {
            logLine("### Test %lld: \"SetUp\" \"0\" starts it from the initial position, not its FEN: not solved.\n",
                    i);
        } else if (game->firstMove == nullptr) {
            logLine("### Test %lld has no solution move: not solved.\n", i);
        } else {
            runnable = true;
        }
        if (!runnable) {
            appendFormatToGrowString(&unsolved, "%lld ", i);
            freeGameRecord(game);
            continue;
        }
        // 5. The position, its solutions and a clean slate for the search.
        printBoard(&game->firstMove->position);
        collectSolutions(game, &testRequest, &testThread);
        newGameFlag.store(1, std::memory_order_relaxed);
        clearSearchResults(&testThread);

        const int mateIn = mateProblemDepth(game->White);
        if (mateIn >= 0) {
            // 6. A mate problem: exactly the solution moves mate.
            testRequest.mode = SEARCH_MATE_PROBLEM;
            testRequest.mateIn = mateIn;
            if (solveMateProblem(&testRequest)) {
                ++solved;
            } else {
                appendFormatToGrowString(&unsolved, "%lld ", i);
            }
            nodes += loadRelaxed(testRequest.totalNodes);
        } else {
            // 7. A test position: the search's move is a solution ("-d":
            // only evaluated, counted as neither).
            testRequest.mode = SEARCH_WITH_SOLUTIONS;
            testRequest.mateIn = 0;
            if (commandLineOptions.evalOnly) {
                evaluateTestPosition(&testRequest);
            } else {
                if (solveTestPosition(&testRequest)) {
                    ++solved;
                } else {
                    appendFormatToGrowString(&unsolved, "%lld ", i);
                }
                nodes += loadRelaxed(testRequest.totalNodes);
            }
        }
        freeGameRecord(game);
    }

    // 8. The summary.
    char nodeText[THOUSANDS_TEXT_SIZE];
    formatThousands(nodes, nodeText, sizeof nodeText);
    logLine("\nTestsuite '%s': %d/%lld solved, %s nodes\n", fileName, solved, gameCount, nodeText);
    logLine("Not solved: %s\n", unsolved.start);
    std::free(unsolved.start);
    closePgnFile(&pgn);
    return 0;
}
