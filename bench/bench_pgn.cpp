// PGN speed: games of the engine against itself written by our writer to a
// file, then the file indexed and every game read back (tags, SAN moves,
// comments, variations); games per second for each step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "frontend/pgn.h"
#include "frontend/startup.h"
#include "tools/support/pgn_games.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int games = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    initializeProgram();
    commandLineOptions.uciMode = 0;
    char path[] = "/tmp/corvina-bench-XXXXXX.pgn";
    // mkstemps overwrites the six X characters in place, so the path must be a writable array; 4
    // is the length of the ".pgn" suffix it has to leave alone.
    const int fd = mkstemps(path, 4);
    if (fd < 0) return 1;
    FILE* out = fdopen(fd, "wb");

    auto player = std::make_unique<pgn_games::Player>();
    // A fixed seed, so that runs with the same number of games start from the same random state.
    player->random.state = 0x2545F4914F6CDD1DULL;
    long plies = 0;
    auto start = std::chrono::steady_clock::now();
    double writing = 0;
    for (int i = 0; i < games; ++i) {
        GameRecord* game = pgn_games::playGame(*player, i + 1);
        // Follows the next links only, so variations are not counted. The reading loop counts the
        // same way, which is what makes the two totals comparable.
        for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) ++plies;
        const auto written = std::chrono::steady_clock::now();
        char* text = gameToText(game);
        // Only the conversion to text is summed; playing the game and fprintf stay outside this
        // figure.
        writing += secondsSince(written);
        fprintf(out, "%s\n\n", text);
        free(text);
        freeGameRecord(game);
    }
    // Closing flushes the buffered text, which has to reach the file before it is opened again by
    // name.
    fclose(out);
    printf("%d self-play games, %ld plies, played in %.2f s; written as PGN at %.0f games/s\n", games, plies,
           secondsSince(start), games / writing);

    // Larger than any real timing, so the first round always replaces it.
    double bestIndex = 1e9;
    double bestRead = 1e9;
    long readPlies = 0;
    PgnOffset size = 0;
    for (int round = 0; round < rounds; ++round) {
        PgnFile file;
        start = std::chrono::steady_clock::now();
        // A game count that differs from the number written means the index split the file
        // wrongly, so the rates would be meaningless.
        if (openPgnFile(&file, path) != 0 || file.gameCount != games) {
            printf("index failed: %lld games\n", static_cast<long long>(file.gameCount));
            return 1;
        }
        bestIndex = std::min(bestIndex, secondsSince(start));
        size = file.gameOffsets[file.gameCount] - 1;
        start = std::chrono::steady_clock::now();
        // Restarted each round: the exit status compares one round's plies with those played, not
        // the sum over the rounds.
        readPlies = 0;
        for (PgnOffset n = 1; n <= file.gameCount; ++n) {
            GameRecord* game = readPgnGame(&file, n);
            for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) ++readPlies;
            freeGameRecord(game);
        }
        bestRead = std::min(bestRead, secondsSince(start));
        closePgnFile(&file);
    }
    unlink(path);
    printf("file of %.1f MB; best of %d: indexed at %.0f games/s (%.0f MB/s), read at %.0f games/s (%.0f plies/s)\n",
           double(size) / 1e6, rounds, games / bestIndex, double(size) / 1e6 / bestIndex, games / bestRead,
           double(readPlies) / bestRead);
    return readPlies == plies ? 0 : 1;
}
