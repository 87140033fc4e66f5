#include "frontend/uci.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/output.h"
#include "board/text_tools.h"
#include "frontend/game_record.h"
#include "frontend/search_output.h"
#include "frontend/uci_options.h"
#include "search/coordination.h"
#include "search/time_allocation.h"

SearchThread baseSearch;
UciLoopFlags uciFlags;
Move ponderMove;

namespace {

GameRecord currentGame;
SearchRequest uciRequest;
ClockRecord clocks[2];
int timeMode;
int searchSide;
int previousMoveCount = 1000;

// Clock values are kept far below the int range, so that the time formulas
// (sums, five times the time left) cannot overflow: about 4.6 days.
constexpr int CLOCK_LIMIT_MS = 400000000;
constexpr int MOVES_TO_GO_LIMIT = 10000;
constexpr int MOVE_NUMBER_LIMIT = 100000000;

// The integer after a keyword read in 64 bits (strtoll saturates).
long long getLongParameter(const char* line, const char* keyword, long long defaultValue)
{
    const char* found = findKeyword(line, keyword);
    if (found == nullptr) {
        return defaultValue;
    }
    char word[UCI_WORD_SIZE];
    getFirstWord(found + strlen(keyword), word, sizeof word);
    return strtoll(word, nullptr, 10);
}

int getClockParameter(const char* line, const char* keyword, int defaultValue)
{
    return clampToInt(getLongParameter(line, keyword, defaultValue), 0, CLOCK_LIMIT_MS);
}

// Text echoed from the input may hold control characters: a carriage
// return would let a GUI read the rest as a line of its own.
void sendInfoString(const char* text)
{
    char masked[UCI_LINE_SIZE];
    snprintf(masked, sizeof masked, "%s", text);
    maskControlCharacters(masked);
    sendUciLine("info string %s", masked);
}

void sendIdentification()
{
    sendUciLine("id name Corvina 1.3.6 (rev.370) Linux QX");
    sendUciLine("id author Aldric Voss");
    sendOptionList();
    sendUciLine("uciok");
}

void startNewGame()
{
    newGameFlag.store(1, std::memory_order_relaxed);
    baseSearch.previousSearchScore = 0;
}

// Refuses the whole "position" command: no half-read game is kept.
void refusePosition(const char* reason, const char* detail)
{
    clearGameRecord(&currentGame);
    uciFlags.gameInvalid = 1;
    char text[UCI_WORD_SIZE + 128];
    snprintf(text, sizeof text, "position refused: %s%s%s", reason, detail[0] != '\0' ? ": " : "", detail);
    sendInfoString(text);
}

void handlePosition(const char* line)
{
    clearGameRecord(&currentGame);
    uciFlags.gameInvalid = 0;
    const char* fenWord = findKeyword(line, "fen");
    const char* movesWord = findKeyword(line, "moves");

    if (fenWord != nullptr) {
        if (movesWord != nullptr && movesWord < fenWord) {
            refusePosition("\"moves\" stands before \"fen\"", "");
            return;
        }
        const char* first = fenWord + 3;
        const char* last = movesWord != nullptr ? movesWord : first + strlen(first);
        while (first < last && isWhitespace(*first)) ++first;
        while (last > first && isWhitespace(last[-1])) --last;
        const std::size_t length = std::size_t(last - first);
        if (length >= GAME_TAG_SIZE) {
            refusePosition("FEN longer than 255 characters", "");
            return;
        }
        char fen[GAME_TAG_SIZE];
        memcpy(fen, first, length);
        fen[length] = '\0';
        // The reader also refuses positions the engine cannot hold (kings,
        // men, pawns on the last ranks, the side not to move in check).
        Position position{};
        if (parseFen(fen, &position) != 0) {
            refusePosition("malformed FEN", fen);
            return;
        }
        memcpy(currentGame.FEN, fen, length + 1);
        strcpy(currentGame.SetUp, "1");
    }

    if (movesWord == nullptr) {
        return;
    }
    int count = 0;
    const char* rest = movesWord + 5;
    for (;;) {
        char word[UCI_WORD_SIZE];
        rest = getFirstWord(rest, word, sizeof word);
        if (word[0] == '\0') break;
        if (!isCoordinateMove(word)) {
            refusePosition("not a coordinate move", word);
            return;
        }
        if (appendGameMove(&currentGame, parseUciMove(word)) != 0) {
            break;  // an illegal move ends the list
        }
        ++count;
    }
    if (count < previousMoveCount - 1) {
        startNewGame();
    }
    previousMoveCount = count;
}

// Fills the clocks and the time limits of baseSearch for a clock search.
void setClockLimits(const char* line)
{
    const int moveNumber = std::clamp(baseSearch.position.moveNumber, 1, MOVE_NUMBER_LIMIT);
    const int movesToGo = clampToInt(getLongParameter(line, "movestogo", 0), 0, MOVES_TO_GO_LIMIT);
    clocks[WHITE].timeLeft = getClockParameter(line, "wtime", 1000);
    clocks[WHITE].increment = getClockParameter(line, "winc", 0);
    clocks[BLACK].timeLeft = getClockParameter(line, "btime", 1000);
    clocks[BLACK].increment = getClockParameter(line, "binc", 0);
    for (ClockRecord& clock : clocks) {
        clock.moveNumberMinus1 = moveNumber - 1;
        clock.movesToGoTarget = movesToGo > 0 ? movesToGo + moveNumber - 1 : 0;
    }
}

// Asks the running search to end; as it is no longer a ponder or infinite
// search, its end report writes its bestmove line.
void stopRunningSearch()
{
    uciFlags.pondering = 0;
    uciFlags.infiniteSearch = 0;
    stopSearch();
}

// Asks a running search to end or writes a held result; false when there was
// neither.
bool endSearchOrSendHeldResult()
{
    if (uciFlags.searchRunning) {
        stopRunningSearch();
        return true;
    }
    if (!uciFlags.bestMoveSent) {
        sendBestMove(mainSearchThread());
        return true;
    }
    return false;
}

void handleGo(const char* line)
{
    // 1. The earlier search ends and answers first; options kept during it
    // apply now. A refused position has nothing to search.
    endSearchOrSendHeldResult();
    waitForSearchThreadsReleasingOutput();
    applyQueuedOptions();
    if (uciFlags.gameInvalid) {
        sendUciLine("bestmove 0000");
        return;
    }

    // 2. The request and the root position.
    uciRequest.mode = SEARCH_NORMAL;
    uciRequest.thread = &baseSearch;
    uciRequest.depthLimit = 0;
    uciRequest.nodeLimit = 0;
    loadGamePosition(&baseSearch, &currentGame);
    searchSide = baseSearch.position.activeColor;
    uciFlags.limitReached = 0;
    uciFlags.infiniteSearch = 0;

    // 3. The limits: depth or nodes, else a mate search.
    const bool hasDepth = findKeyword(line, "depth") != nullptr;
    const bool hasNodes = findKeyword(line, "nodes") != nullptr;
    if (hasDepth) uciRequest.depthLimit = clampToInt(getLongParameter(line, "depth", 1), 1, 64);
    if (hasNodes) uciRequest.nodeLimit = UINT64(std::max(getLongParameter(line, "nodes", 1), 1LL));
    const bool limited = hasDepth || hasNodes;
    const bool mate = !limited && findKeyword(line, "mate") != nullptr;
    if (mate) {
        uciRequest.mode = SEARCH_MATE;
        uciRequest.mateIn = clampToInt(getLongParameter(line, "mate", 0), 0, 100);
    }

    // 4. The clock. A limit with a clock ("sd" with a time control through an
    // xboard adapter) ends at whichever comes first; without one it has no
    // time limit.
    const bool clockGiven = findKeyword(line, "wtime") != nullptr || findKeyword(line, "btime") != nullptr;
    if (findKeyword(line, "movetime") != nullptr) {
        timeMode = TIME_MODE_CLOCK;
        const int moveTime = getClockParameter(line, "movetime", 0);
        for (ClockRecord& clock : clocks) {
            clock.timeLeft = -1;
            clock.increment = moveTime;
            clock.movesToGoTarget = 0;
        }
    } else if ((limited || mate) && !clockGiven) {
        timeMode = TIME_MODE_UNLIMITED;
    } else if (!limited && !mate && findKeyword(line, "infinite") != nullptr) {
        timeMode = TIME_MODE_UNLIMITED;
        uciFlags.infiniteSearch = 1;
    } else {
        timeMode = TIME_MODE_CLOCK;
        setClockLimits(line);
    }

    // 5. Pondering.
    const bool ponder = findKeyword(line, "ponder") != nullptr;
    baseSearch.ponder = ponder ? 1 : 0;
    uciFlags.pondering = ponder ? 1 : 0;

    // 6. The time limits, from the clock of the side to move.
    if (timeMode == TIME_MODE_UNLIMITED) {
        baseSearch.targetTime = 0;
        baseSearch.maximumTime = 0;
    } else {
        ClockRecord& clock = clocks[searchSide];
        clock.moveNumberMinus1 = std::clamp(baseSearch.position.moveNumber, 1, MOVE_NUMBER_LIMIT) - 1;
        const MoveTimes times = allocateMoveTime(clock);
        baseSearch.targetTime = times.target;
        baseSearch.maximumTime = times.maximum;
    }

    // 7. A search that finds nothing (a mate search without a mate) must not
    // report what an earlier search left in the template.
    uciFlags.bestMoveSent = 0;
    baseSearch.bestMove = int(NO_MOVE);
    baseSearch.pv.length = 0;
    baseSearch.pvScore = 0;
    baseSearch.iterationDepth = 0;
    baseSearch.selDepth = 0;
    baseSearch.drawScore[0] = 0;
    baseSearch.drawScore[1] = 0;
    baseSearch.eventHandler = handleUciSearchEvent;

    // 8. The search starts; its threads answer through the event handler.
    uciFlags.searchRunning = 1;
    startSearchThreads(&uciRequest);
}

void handleStop()
{
    if (!endSearchOrSendHeldResult()) sendUciLine("readyok");
}

void handlePonderhit()
{
    if (uciFlags.pondering) {
        uciFlags.pondering = 0;
        SearchThread* main = mainSearchThread();
        const bool targetReached = loadRelaxed(main->targetReachedWhilePondering) != 0;
        const bool dropping = loadRelaxed(main->scoreDropping) != 0;
        if (targetReached && !dropping) {
            signalStopAll();
        } else {
            clearPonderFlags();
        }
    } else if (!uciFlags.searchRunning && !uciFlags.bestMoveSent) {
        // The held result of a ponder or infinite search that ended by itself.
        sendBestMove(mainSearchThread());
    }
}

// The command word runs to the first white space outside braces.
void takeCommandWord(const char* line, char* word)
{
    int depth = 0;
    std::size_t n = 0;
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == '{') ++depth;
        if (*p == '}' && depth > 0) --depth;
        if (depth == 0 && isWhitespace(*p)) break;
        if (n < UCI_LINE_SIZE - 1) word[n++] = *p;
    }
    word[n] = '\0';
    trimWhitespace(word);
}

// Reads one line; false at the end of input. A line longer than the buffer is
// cut, and the rest of it is skipped.
bool readLine(char* line, bool* cut)
{
    *cut = false;
    if (fgets(line, int(UCI_LINE_SIZE), stdin) == nullptr) {
        return false;
    }
    const std::size_t length = strlen(line);
    if (length == UCI_LINE_SIZE - 1 && line[length - 1] != '\n') {
        int c;
        while ((c = getchar()) != EOF && c != '\n') {}
        *cut = true;
    }
    return true;
}

}  // namespace

int getGoParameter(const char* line, const char* keyword, int defaultValue)
{
    return clampToInt(getLongParameter(line, keyword, defaultValue), INT_MIN, INT_MAX);
}

Move parseUciMove(const char* word)
{
    const std::size_t length = strlen(word);
    if (length < 4) {
        return NO_MOVE;
    }
    const int from = (word[0] - 'a') + 8 * (word[1] - '1');
    const int to = (word[2] - 'a') + 8 * (word[3] - '1');
    int promotion = 0;
    if (length >= 5) {
        switch (word[4]) {
        case 'q':
        case 'Q': promotion = QUEEN; break;
        case 'r':
        case 'R': promotion = ROOK; break;
        case 'b':
        case 'B': promotion = BISHOP; break;
        case 'n':
        case 'N': promotion = KNIGHT; break;
        default: break;
        }
    }
    // Out-of-range squares would spill into the neighbouring fields.
    if (from < 0 || from > 63 || to < 0 || to > 63) {
        return NO_MOVE;
    }
    return composeMove(from, to, promotion);
}

bool isCoordinateMove(const char* word)
{
    if (strlen(word) < 4) return false;
    for (int i = 0; i < 4; i += 2) {
        if (word[i] < 'a' || word[i] > 'h' || word[i + 1] < '1' || word[i + 1] > '8') return false;
    }
    return true;
}

int lastGoSide() { return searchSide; }

ClockRecord lastGoClock(int side) { return clocks[side]; }

int goDepthLimit() { return uciRequest.depthLimit; }

UINT64 goNodeLimit() { return uciRequest.nodeLimit; }

void initializeUci()
{
    for (ClockRecord& clock : clocks) {
        clock.timeLeft = 300000;
        clock.movesToGoTarget = 0;
        clock.increment = 0;
        clock.moveNumberMinus1 = 0;
    }
    timeMode = TIME_MODE_CLOCK;
    searchSide = WHITE;
    uciFlags.searchRunning = 0;
    uciFlags.pondering = 0;
    uciFlags.bestMoveSent = 1;
    ponderMove = NO_MOVE;
    initGameRecord(&currentGame);
    uciRequest.mode = SEARCH_NORMAL;
    uciRequest.thread = &baseSearch;
    baseSearch.eventHandler = handleUciSearchEvent;
    baseSearch.ponder = 0;
    baseSearch.previousSearchScore = 0;
}

bool handleUciCommand(char* line)
{
    static char command[UCI_LINE_SIZE];
    takeCommandWord(line, command);
    // Option changes kept during a search apply once it has ended.
    if (!uciFlags.searchRunning) applyQueuedOptions();
    if (strcmp(command, "uci") == 0) {
        sendIdentification();
    } else if (strcmp(command, "isready") == 0) {
        sendUciLine("readyok");
    } else if (strcmp(command, "ucinewgame") == 0) {
        startNewGame();
    } else if (strcmp(command, "setoption") == 0) {
        handleSetoptionCommand(line, uciFlags.searchRunning != 0);
    } else if (strcmp(command, "position") == 0) {
        handlePosition(line);
    } else if (strcmp(command, "stop") == 0) {
        handleStop();
    } else if (strcmp(command, "ponderhit") == 0) {
        handlePonderhit();
    } else if (strcmp(command, "go") == 0) {
        handleGo(line);
    } else if (strcmp(command, "quit") == 0) {
        uciFlags.quitting = 1;
        if (uciFlags.searchRunning) stopRunningSearch();
        return false;
    }
    return true;
}

void runUciLoop()
{
    static char line[UCI_LINE_SIZE];
    for (;;) {
        bool cut = false;
        if (!readLine(line, &cut)) {
            // End of input: a running search is stopped and answers; a held
            // result is written.
            lockOutput();
            if (uciFlags.searchRunning) stopRunningSearch();
            waitForSearchThreadsReleasingOutput();
            if (!uciFlags.bestMoveSent) {
                sendBestMove(mainSearchThread());
            }
            unlockOutput();
            break;
        }
        trimWhitespace(line);
        lockOutput();
        if (cut) {
            sendInfoString("line longer than 8191 characters: the rest was dropped");
        }
        const bool goOn = handleUciCommand(line);
        unlockOutput();
        if (!goOn) {
            // "quit": the search threads stop at once and report nothing more;
            // they are joined so that none outlives the data that exit destroys.
            waitForSearchThreads();
            break;
        }
    }
    clearGameRecord(&currentGame);
}

void maskControlCharacters(char* text)
{
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p)
        if (*p < 32 || *p == 127) *p = '?';
}
