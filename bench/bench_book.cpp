// Opening-book build time against database size: databases of growing size
// are written as PGN and built into a book, as "-b" does. The games are the
// engine's self-play games of the PGN tests (unfinished ones count as draws;
// every seventh starts from a set-up position and is skipped), or with
// "random" games of random legal moves (60 to 120 plies, random results).
// Run it in a scratch directory: it leaves the databases, the books and the
// log there.
// With "walk" the table of known positions is dropped, so every lookup walks
// the chains in the files, for comparison.
//   bench_book [smallest games count] [doublings] [selfplay|random] [walk]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "board/fen.h"
#include "board/legality.h"
#include "frontend/book_builder.h"
#include "frontend/game_record.h"
#include "frontend/pgn.h"
#include "frontend/startup.h"
#include "tools/support/pgn_games.h"

namespace {

SearchThread scratch;
HistoryTable scratchHistory;

bool writeRandomGame(FILE* out, std::mt19937& random, int number)
{
    GameRecord game{};
    initGameRecord(&game);
    std::snprintf(game.Event, GAME_TAG_SIZE, "Random %d", number);
    std::snprintf(game.White, GAME_TAG_SIZE, "White %d", number);
    std::snprintf(game.Black, GAME_TAG_SIZE, "Black %d", number);
    static const char* const results[] = {"1-0", "0-1", "1/2-1/2"};
    std::snprintf(game.Result, GAME_TAG_SIZE, "%s", results[random() % 3]);
    const int plies = 60 + int(random() % 61);
    MovePicker legal;
    for (int ply = 0; ply < plies; ++ply) {
        loadGamePosition(&scratch, &game);
        scratch.historyTable = &scratchHistory;
        generateLegalMoves(scratch, legal);
        if (legal.count == 0) break;
        if (appendGameMove(&game, legal.moves[random() % unsigned(legal.count)]) != 0) break;
    }
    char* text = gameToText(&game);
    const bool ok = text != nullptr && std::fprintf(out, "%s\n\n", text) > 0;
    std::free(text);
    clearGameRecord(&game);
    return ok;
}

bool writeSelfPlayGame(FILE* out, pgn_games::Player& player, int number)
{
    GameRecord* game = pgn_games::playGame(player, number);
    if (std::strcmp(game->Result, "*") == 0) std::snprintf(game->Result, GAME_TAG_SIZE, "1/2-1/2");
    char* text = gameToText(game);
    const bool ok = text != nullptr && std::fprintf(out, "%s\n\n", text) > 0;
    std::free(text);
    freeGameRecord(game);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const int smallest = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int doublings = argc > 2 ? std::atoi(argv[2]) : 4;
    const bool randomGames = argc > 3 && std::strcmp(argv[3], "random") == 0;
    const bool walk = argc > 4 && std::strcmp(argv[4], "walk") == 0;
    auto player = std::make_unique<pgn_games::Player>();
    player->random.state = 20261226;
    commandLineOptions.uciMode = 1;  // the builder's messages go to the log only
    initializeProgram();
    std::mt19937 random(20261226);
    std::printf("%8s %10s %10s %10s %8s %12s\n", "games", "move recs", "index recs", "seconds", "us/ply",
                "index bytes");
    for (int step = 0; step < doublings; ++step) {
        const int games = smallest << step;
        const std::string name = "bench_book_" + std::to_string(games) + ".pgn";
        FILE* out = std::fopen(name.c_str(), "w");
        if (out == nullptr) return 1;
        for (int i = 1; i <= games; ++i)
            if (!(randomGames ? writeRandomGame(out, random, i) : writeSelfPlayGame(out, *player, i))) return 1;
        std::fclose(out);

        const auto start = std::chrono::steady_clock::now();
        int status = openBook(&bookBuilder, name.c_str());
        if (status == 0) status = initBook(&bookBuilder);
        if (walk) {
            std::free(bookBuilder.positions);
            bookBuilder.positions = nullptr;
            bookBuilder.positionCapacity = 0;
        }
        if (status == 0) status = buildBook(&bookBuilder, name.c_str(), BOOK_PLIES);
        const std::int32_t indexRecords = bookBuilder.indexRecordCount;
        const std::int32_t moveRecords = bookBuilder.moveRecordCount;
        if (closeBook(&bookBuilder) != 0) status = -1;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) return 1;
        const double moves = double(games) * BOOK_PLIES;
        std::printf("%8d %10d %10d %10.2f %8.2f %12lld\n", games, int(moveRecords), int(indexRecords), seconds,
                    seconds * 1e6 / moves, 16LL * indexRecords);
    }
    return 0;
}
