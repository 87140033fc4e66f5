#include "search/coordination.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "board/output.h"
#include "search/evaluation.h"
#include "search/hash.h"
#include "search/iterative_deepening.h"
#include "search/mate_search.h"

SearchThread searchThreads[MAX_THREADS];
int numberOfThreads = DEFAULT_THREAD_COUNT;
std::atomic<int> pollCounter{0};
std::atomic<std::uint8_t> newGameFlag{0};

static constexpr UINT64 NEVER_CHECK = ~UINT64(0);

// Each slot's history tables: scores, tried and success counts.
static HistoryTable historyScoreTables[MAX_THREADS];
static HistoryTable historyTriedTables[MAX_THREADS];
static HistoryTable historySuccessTables[MAX_THREADS];

// The request of the running (or last) search.
static SearchRequest* currentSearchRequest = nullptr;

static pthread_t searchThreadHandles[MAX_THREADS];
// A handle is started and not yet joined; only the controlling thread (the
// one that starts and waits) reads and writes these.
static bool threadStarted[MAX_THREADS];
// Slots of the running search: numberOfThreads may change between its start
// and its end, but its stops, waits and node sums must reach these slots.
static std::atomic<int> activeThreadCount{1};

void initializeCoordination()
{
    resetTranspositionTable(&mainTranspositionTable);
    allocateTranspositionTable(&mainTranspositionTable, 18);
    clearTranspositionTable(&mainTranspositionTable);
    for (SearchThread& slot : searchThreads) storeRelaxed(slot.state, THREAD_FINISHED);
}

static void* searchThreadEntry(void* argument)
{
    SearchThread* thread = static_cast<SearchThread*>(argument);
    setTableCountShard(thread->threadIndex);
    searchThreadMain(thread);
    return nullptr;
}

static void joinSlot(int i)
{
    if (!threadStarted[i]) return;
    pthread_join(searchThreadHandles[i], nullptr);
    threadStarted[i] = false;
}

void startSearchThreads(SearchRequest* request)
{
    ttResetUsedEntries(&mainTranspositionTable);
    // Every thread of the earlier search is stopped and joined before any
    // slot is rewritten: a finishing thread reads the node counts and sets
    // the stop flags of the other slots.
    for (int i = 0; i < MAX_THREADS; ++i)
        if (threadStarted[i]) storeRelaxed(searchThreads[i].terminate, 1);
    for (int i = 0; i < MAX_THREADS; ++i) joinSlot(i);

    // The option keeps the count within the slots; saying so here also tells
    // the compiler that the loops below stay inside the arrays.
    const int count = numberOfThreads < 1 ? 1 : numberOfThreads > MAX_THREADS ? MAX_THREADS : numberOfThreads;
    activeThreadCount.store(count, std::memory_order_relaxed);
    currentSearchRequest = request;
    for (int i = 0; i < count; ++i) {
        SearchThread& slot = *prepareSearchSlot(i, request->thread);
        slot.state = THREAD_STOPPING;
        slot.nodeCheckAt = request->nodeLimit != 0 ? nodeCheckInterval(request->nodeLimit, count) : NEVER_CHECK;
        if (i > 0) slot.eventHandler = nullptr;
    }
    // All slots are set up before the first thread runs, so that slot 0,
    // should it finish at once, stops slots that are already set up.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, SEARCH_THREAD_STACK_SIZE);
    for (int i = 0; i < count; ++i) {
        if (pthread_create(&searchThreadHandles[i], &attributes, searchThreadEntry, &searchThreads[i]) != 0) {
            printOut("### Search thread could not be started. ###\n");
            std::exit(1);
        }
        threadStarted[i] = true;
    }
    pthread_attr_destroy(&attributes);
}

SearchThread* prepareSearchSlot(int i, const SearchThread* master)
{
    SearchThread& slot = searchThreads[i];
    slot = *master;
    slot.pawnHashTable = &pawnHashTables[i];
    slot.kingShelterCache = &kingShelterCaches[i];
    slot.evaluationCache = &evaluationCaches[i];
    slot.historyTable = &historyScoreTables[i];
    slot.historyTried = &historyTriedTables[i];
    slot.historySuccess = &historySuccessTables[i];
    slot.threadIndex = i;
    slot.terminate = 0;
    slot.transpositionTable = &mainTranspositionTable;
    return &slot;
}

void searchThreadMain(SearchThread* thread)
{
    storeRelaxed(thread->state, THREAD_RUNNING);
    SearchRequest* request = currentSearchRequest;
    const int count = activeThreadCount.load(std::memory_order_relaxed);
    int result = NO_MOVE;
    bool storesResult = false;
    switch (request->mode) {
    case SEARCH_NORMAL:
        result = runIterativeDeepening(thread, nullptr, request->depthLimit);
        storesResult = true;
        break;
    case SEARCH_WITH_SOLUTIONS:
        result = runIterativeDeepening(thread, &request->solutions, request->depthLimit);
        storesResult = true;
        break;
    case SEARCH_MATE:
    case SEARCH_MATE_PROBLEM:
        if (thread->threadIndex == 0)
            storeRelaxed(request->mateComplete, mateSearch(thread, &request->found, request->mateIn) ? 1 : 0);
        break;
    default: break;
    }
    UINT64 nodes = 0;
    for (int i = 0; i < count; ++i) nodes += loadRelaxed(searchThreads[i].nodeCount);
    if (storesResult) storeRelaxed(request->result, result);
    storeRelaxed(request->totalNodes, nodes);
    storeRelaxed(thread->state, THREAD_FINISHED);
    if (thread->threadIndex == 0)
        for (int i = 1; i < count; ++i) storeRelaxed(searchThreads[i].terminate, 1);
}

void signalStopAll()
{
    // Every slot: a slot left over from a larger thread count must stop too.
    for (SearchThread& slot : searchThreads) storeRelaxed(slot.terminate, 1);
}

void stopSearch() { signalStopAll(); }

void clearPonderFlags()
{
    for (SearchThread& slot : searchThreads) storeRelaxed(slot.ponder, 0);
}

void waitForSearchThreads()
{
    for (int i = 0; i < MAX_THREADS; ++i) joinSlot(i);
}

void waitForSearchThreadsReleasingOutput()
{
    unlockOutput();
    waitForSearchThreads();
    lockOutput();
}

bool searchThreadsStarted()
{
    for (bool started : threadStarted)
        if (started) return true;
    return false;
}

SearchThread* mainSearchThread() { return &searchThreads[0]; }

void setNumberOfThreads(int n) { numberOfThreads = n > MAX_THREADS ? MAX_THREADS : n <= 0 ? 1 : n; }

UINT64 totalNodeCount()
{
    const int count = activeThreadCount.load(std::memory_order_relaxed);
    UINT64 nodes = 0;
    for (int i = 0; i < count; ++i) nodes += loadRelaxed(searchThreads[i].nodeCount);
    return nodes;
}

UINT64 nodeCheckInterval(UINT64 limit, int threads)
{
    const UINT64 allowed = limit / 100 > 1000 ? limit / 100 : 1000;
    const UINT64 interval = allowed / (4 * UINT64(threads > 0 ? threads : 1));
    return interval > 0 ? interval : 1;
}

void checkNodeLimit(SearchThread* thread)
{
    // Only the slots of a running search have a request; a record set up by
    // hand never checks again.
    const SearchRequest* request = currentSearchRequest;
    if (thread < searchThreads || thread >= searchThreads + MAX_THREADS || request == nullptr ||
        request->nodeLimit == 0) {
        thread->nodeCheckAt = NEVER_CHECK;
        return;
    }
    const int count = activeThreadCount.load(std::memory_order_relaxed);
    if (totalNodeCount() >= request->nodeLimit) {
        signalStopAll();
        thread->nodeCheckAt = NEVER_CHECK;
        return;
    }
    thread->nodeCheckAt = loadRelaxed(thread->nodeCount) + nodeCheckInterval(request->nodeLimit, count);
}

SearchThread* newScratchThread()
{
    void* memory = std::aligned_alloc(alignof(SearchThread), sizeof(SearchThread));
    if (memory != nullptr) std::memset(memory, 0, sizeof(SearchThread));
    return static_cast<SearchThread*>(memory);
}
