// The tablebase reader's speed on tables made by tablebase_generator:
//   tablebase_generator DIR kqk krk kbnk kpk && bench_tablebase DIR
// Prints the time to register the directory, probes per second from the
// cache and with every probe reading its block from the file (the system's
// file cache is warm), and the search's nodes per second on endgames that
// reach the tables, with and without them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/position.h"
#include "frontend/startup.h"
#include "search/coordination.h"
#include "search/iterative_deepening.h"
#include "tablebase/block_cache.h"
#include "tablebase/file_discovery.h"
#include "tablebase/probe.h"
#include "tools/support/program_arguments.h"
#include "tools/support/random_endgame.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Positions that reach the generated tables within a few moves.
constexpr const char* ENDGAMES[] = {
    "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",     // krk
    "8/8/8/3k4/8/8/3r4/4K1Q1 w - - 0 1",  // kqkr, into kqk
    "8/8/1k6/8/8/8/p7/R3K3 w - - 0 1",    // krkp, into krk and kqk
    "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1",    // kpk
    "8/8/8/3k4/8/8/8/2B1K1N1 w - - 0 1",  // kbnk
    "8/5k2/8/8/3K4/8/2P5/8 b - - 0 1",    // kpk, Black to move
};
constexpr int SEARCH_DEPTH = 12;

// Random legal positions of a king and one or two white men against a king.
std::vector<Position> randomPositions(std::initializer_list<Piece> men, int count, std::mt19937& random)
{
    std::vector<Position> positions;
    // Draws until enough positions have passed, so the result always holds exactly count
    // positions. Repeated positions are kept.
    while (int(positions.size()) < count) {
        Position pos;
        // The order matters: placeRandomMen fills pos, and only a successful placement goes on to
        // the legality test, which is given a randomly drawn side to move.
        if (placeRandomMen(random, men, &pos) && legalWithSideToMove(&pos, Color(random() % 2)))
            positions.push_back(pos);
    }
    return positions;
}

// The rate covers all rounds together, and so does the answered count: callers that want the
// figure for one pass divide it by rounds.
double probesPerSecond(const std::vector<Position>& positions, int rounds, long* answered)
{
    *answered = 0;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const Position& pos : positions) *answered += probeTablebase(&pos) != TB_NO_SCORE;
    return double(positions.size()) * rounds / secondsSince(start);
}

void quietHandler(int, SearchThread*) {}

// Sums over all the endgames of one searchEndgames call, not figures for a single position.
struct SearchFigures {
    UINT64 nodes = 0;
    double seconds = 0;
    std::int64_t tablebaseHits = 0;
};

// Searches each endgame to the same fixed depth on one thread, reusing one master record and one
// request. Only the time from starting the threads until they have finished is counted.
SearchFigures searchEndgames()
{
    auto master = std::make_unique<SearchThread>();
    auto request = std::make_unique<SearchRequest>();
    setNumberOfThreads(1);
    SearchFigures figures;
    for (const char* fen : ENDGAMES) {
        // Clears whatever the previous endgame left in the record. This also wipes the event
        // handler, which is why it is set again below for every position.
        std::memset(static_cast<void*>(master.get()), 0, sizeof(SearchThread));
        if (setupFromFen(master.get(), fen) != 0) {
            std::printf("bad position %s\n", fen);
            std::exit(1);
        }
        resetSearchThread(master.get());
        master->eventHandler = quietHandler;
        std::memset(static_cast<void*>(request.get()), 0, sizeof(SearchRequest));
        request->mode = SEARCH_NORMAL;
        request->thread = master.get();
        request->depthLimit = SEARCH_DEPTH;
        newGameFlag.store(1);
        const Clock::time_point start = Clock::now();
        startSearchThreads(request.get());
        waitForSearchThreads();
        figures.seconds += secondsSince(start);
        figures.nodes += request->totalNodes;
        // Read only after the wait, when the search has ended. With a single thread the main
        // thread's counter covers the whole search.
        figures.tablebaseHits += mainSearchThread()->tablebaseHits;
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit status 2 stands for wrong usage, 1 for tables that could not be loaded.
    if (!hasArguments(argc, argv, 1, "DIR (tables from tablebase_generator DIR kqk krk kbnk kpk)")) return 2;
    commandLineOptions.uciMode = 0;
    initializeProgram();

    Clock::time_point start = Clock::now();
    if (loadTablebases(argv[1]) != 0) return 1;
    // Kept apart from the repeats, since the first load also pays for building the index tables
    // and would distort their average.
    const double firstRegistration = secondsSince(start);
    constexpr int REGISTRATIONS = 20;
    start = Clock::now();
    for (int i = 0; i < REGISTRATIONS; ++i) loadTablebases(argv[1]);
    std::printf("register %s: first %.1f ms (index tables built), then %.2f ms each\n", argv[1],
                firstRegistration * 1000, secondsSince(start) * 1000 / REGISTRATIONS);

    std::mt19937 random(12345);
    // Three sets of 20000 positions are joined, so one pass over small makes 60000 probes across
    // the three-men tables.
    std::vector<Position> small = randomPositions({WHITE_ROOK}, 20000, random);
    const std::vector<Position> queens = randomPositions({WHITE_QUEEN}, 20000, random);
    const std::vector<Position> pawns = randomPositions({WHITE_PAWN}, 20000, random);
    small.insert(small.end(), queens.begin(), queens.end());
    small.insert(small.end(), pawns.begin(), pawns.end());
    long answered = 0;
    probesPerSecond(small, 1, &answered);  // brings the blocks in
    // 20 rounds of 60000 positions make 1.2 million probes. The answered total is 20 times that of
    // one pass, hence the division when printing.
    const double cached = probesPerSecond(small, 20, &answered);
    std::printf("probes from the cache (krk, kqk, kpk): %.0f per second (%ld of %zu answered)\n", cached, answered / 20,
                small.size());

    const std::vector<Position> kbnk = randomPositions({WHITE_BISHOP, WHITE_KNIGHT}, 20000, random);
    // Room for one slot header and its data, so that the cache can hold a single block and probes
    // that need different blocks keep replacing it.
    const std::uint64_t slotBytes = sizeof(CacheSlot) + CACHE_SLOT_DATA_SIZE;
    void* oneSlot = std::malloc(slotBytes);
    assignCacheBuffer(oneSlot, slotBytes);
    // One round over kbnk positions in random order, so neighbouring probes rarely ask for the
    // same block and reading dominates the time.
    const double fromFile = probesPerSecond(kbnk, 1, &answered);
    std::printf("probes reading their block from the file (kbnk, one-slot cache): %.0f per second (%ld of %zu)\n",
                fromFile, answered, kbnk.size());
    // Has to come before the free: until the cache is given other memory it still uses the buffer
    // allocated here.
    setTablebaseCache(4);
    std::free(oneSlot);

    const SearchFigures with = searchEndgames();
    // The second run differs from the first only in this flag, so it has to follow the run with
    // tables; nothing sets the flag again afterwards.
    tablebasesAvailable = false;
    const SearchFigures without = searchEndgames();
    std::printf("search of %zu endgames to depth %d: with tables %llu nodes %.2f s %.0f nps (%lld tbhits); "
                "without %llu nodes %.2f s %.0f nps\n",
                std::size(ENDGAMES), SEARCH_DEPTH, static_cast<unsigned long long>(with.nodes), with.seconds,
                double(with.nodes) / with.seconds, static_cast<long long>(with.tablebaseHits),
                static_cast<unsigned long long>(without.nodes), without.seconds,
                double(without.nodes) / without.seconds);
    return 0;
}
