// Perft speed on the move picker, single-threaded: leaves per second on the
// initial position and Kiwipete, with every leaf made and with the last ply
// counted in bulk.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tools/support/perft.h"

namespace {

struct BenchCase {
    const char* name;
    const char* fen;
    int depth;
    // Leaf count at the case's own depth; it says nothing about any other depth.
    std::uint64_t expected;
};

const BenchCase benchCases[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
};

}  // namespace

int main(int argc, char** argv)
{
    // Added to both cases' depths. Any nonzero value switches the count check below off, because
    // the expected totals hold only for the depths in the table; atoi gives 0 for text that is not
    // a number, which keeps the check on.
    const int extraDepth = argc > 1 ? std::atoi(argv[1]) : 0;
    initializeBoardForTests();
    int failures = 0;
    for (const BenchCase& c : benchCases) {
        for (bool bulk : {false, true}) {
            // A new holder for every run, set up before the clock starts, so neither setup nor the
            // previous run's state enters the timing.
            perft::ThreadHolder holder;
            if (!perft::setup(holder, c.fen)) return 1;
            const int depth = c.depth + extraDepth;
            const auto start = std::chrono::steady_clock::now();
            const std::uint64_t leaves = bulk ? perft::perftPickerBulk(holder.get(), depth)
                                              : perft::perftPicker(holder.get(), depth);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const bool ok = extraDepth != 0 || leaves == c.expected;
            // Adds one for a wrong count; the remaining runs still go ahead and the exit status
            // reports it at the end.
            failures += !ok;
            std::printf("%-9s depth %d %-5s %11llu leaves %7.3f s %7.1f M leaves/s%s\n", c.name, depth,
                        bulk ? "bulk" : "full", static_cast<unsigned long long>(leaves), seconds,
                        double(leaves) / seconds / 1e6, ok ? "" : "  WRONG COUNT");
        }
    }
    return failures ? 1 : 0;
}
