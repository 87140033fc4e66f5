// Probes per second from registered tablebase files, with a cold cache (the
// cache emptied before every probe, so each probe reads, and for compressed
// files expands, one block) and a warm one (every block already cached):
//
//   bench_tablebase_probe DIR [SIGNATURE]
//
// DIR holds the table's two sides, compressed or not; SIGNATURE is a table
// of three or four men without pawns, kbnk by default.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "frontend/startup.h"
#include "tablebase/block_cache.h"
#include "tablebase/file_discovery.h"
#include "tablebase/probe.h"

namespace {

// Random placements of the signature's men with the side to move chosen at
// random; positions that FEN reading refuses are skipped.
std::vector<Position> randomPositions(const char* signature, int count)
{
    std::mt19937 random(5);
    std::vector<Position> positions;
    const std::size_t men = std::strlen(signature);
    while (int(positions.size()) < count) {
        char board[64];
        for (char& c : board) c = '1';
        bool white = true;
        bool clash = false;
        for (std::size_t i = 0; i < men; ++i) {
            if (i > 0 && signature[i] == 'k') white = false;
            const int square = int(random() % 64);
            if (board[square] != '1') clash = true;
            board[square] = white ? char(signature[i] - 'a' + 'A') : signature[i];
        }
        if (clash) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            fen.append(board + rank * 8, 8);
            if (rank > 0) fen += '/';
        }
        fen += random() % 2 ? " w - - 0 1" : " b - - 0 1";
        Position pos;
        if (parseFen(fen.c_str(), &pos) != 0) continue;
        recalculatePosition(&pos);
        positions.push_back(pos);
    }
    return positions;
}

double probeRun(const std::vector<Position>& positions, bool cold, long long* answered)
{
    const auto start = std::chrono::steady_clock::now();
    *answered = 0;
    for (const Position& pos : positions) {
        if (cold) resetTablebaseCache();
        if (probeTablebase(&pos) != TB_NO_SCORE) ++*answered;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tablebase_probe DIR [SIGNATURE]\n");
        return 1;
    }
    initializeProgram();
    if (loadTablebases(argv[1]) != 0) {
        std::fprintf(stderr, "no tablebases in %s\n", argv[1]);
        return 1;
    }
    const char* signature = argc > 2 ? argv[2] : "kbnk";
    const std::vector<Position> positions = randomPositions(signature, 200000);
    long long answered = 0;
    const double coldSeconds = probeRun(std::vector<Position>(positions.begin(), positions.begin() + 20000), true,
                                        &answered);
    std::printf("%s from %s: cold cache %.0f probes/s (%lld of 20000 answered)\n", signature, argv[1],
                20000 / coldSeconds, answered);
    probeRun(positions, false, &answered);  // fills the cache
    const double warmSeconds = probeRun(positions, false, &answered);
    std::printf("%s from %s: warm cache %.0f probes/s (%lld of %zu answered)\n", signature, argv[1],
                double(positions.size()) / warmSeconds, answered, positions.size());
    return 0;
}
