// A match between two UCI engines through pipes: every opening of a small
// built-in set is played with both colours; our own board code keeps each
// game, refuses illegal moves and adjudicates mate, stalemate, the 50-move
// rule, threefold repetition and insufficient material.
//
//   match [-n games] [-j parallel] [-t movetime_ms | -c base_ms+inc_ms]
//         [-s name=value]... [-a name=value]... [-b name=value]... engineA engineB
//
// -s sets an option in both engines, -a / -b in one of them. The result is
// printed from engine A's point of view.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/startup.h"
#include "tools/support/engine_pipe.h"
#include "tools/support/uci_referee.h"

namespace {

// Balanced openings: FEN texts after a few plies of common lines.
const char* const openings[] = {
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",       // 1. e4 e5
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",       // Sicilian
    "rnbqkbnr/pppp1ppp/4p3/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",       // French
    "rnbqkbnr/pp1ppppp/2p5/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",       // Caro-Kann
    "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2",       // 1. d4 d5
    "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2",       // 1. d4 Nf6
    "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq - 0 1",         // English
    "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2",       // Reti
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",  // Ruy Lopez
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",      // Open Sicilian
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5",   // King's Indian
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",   // Queen's Gambit Declined
    "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3",   // Bishop's opening
    "rnbqkbnr/ppp2ppp/4p3/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 3",      // French main
    "rnbqkbnr/pp2pppp/2p5/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 0 3",      // Slav
    "rnbqkbnr/pppppp1p/6p1/8/3PP3/8/PPP2PPP/RNBQKBNR b KQkq - 0 2",       // Modern
};
// Sixteen entries at present, so the default of twice this count plays each opening once with each
// colour assignment.
constexpr int OPENING_COUNT = int(sizeof openings / sizeof openings[0]);
// Counted from the opening position, not from the start of chess: 400 plies are 200 moves by each
// side.
constexpr int MAX_PLIES = 400;

// Filled by parseArguments before the worker threads start and only read afterwards, so the
// workers share it without a lock.
struct Settings {
    int games = 2 * OPENING_COUNT;
    int parallel = 1;
    int moveTime = 100;  // ms per move, when clockBase is 0
    // Any positive value selects clock mode, and moveTime is then ignored.
    int clockBase = 0;   // ms per game
    int clockIncrement = 0;
    // Raw name=value texts in command-line order; prepareEngine splits and sends them in that
    // order.
    std::vector<std::string> optionsA;
    std::vector<std::string> optionsB;
    std::string engine[2];
};

// The defaults describe a draw, so a return path that sets no score, such as the move limit,
// counts half a point for each engine.
struct GameOutcome {
    double scoreA = 0.5;  // 1 win for A, 0.5 draw, 0 loss
    GameEnd end = GameEnd::NONE;
    std::string note;
    int plies = 0;
    int malformedLines = 0;
};

// Guards the two output streams and also the running totals in main. It is not recursive, and
// playGame takes it for malformed lines, so it must not be held while calling playGame.
std::mutex printLock;

// Runs the UCI handshake in its required order: uci and uciok, then the options, then isready and
// readyok. On failure *problem holds the reason and the pipe is left as it stands; the caller's
// ScopedEngine cleans it up.
bool prepareEngine(EnginePipe& engine, const std::string& path, const std::vector<std::string>& options,
                   std::string* problem)
{
    if (!startEngine(engine, path)) {
        *problem = "cannot start " + path;
        return false;
    }
    if (!sendLine(engine, "uci") || !waitForPrefix(engine, "uciok", 10000)) {
        *problem = path + " gave no uciok";
        return false;
    }
    for (const std::string& option : options) {
        // Splits at the first '=', so a value may itself contain one: "Hash=64" gives name Hash
        // and value 64. Without '=' the whole text is the name and the value is empty.
        const std::size_t equals = option.find('=');
        const std::string name = option.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
        sendLine(engine, "setoption name " + name + " value " + value);
    }
    sendLine(engine, "ucinewgame");
    // The engine answers readyok only after handling what came before, so option changes and their
    // allocations are not charged to its first move.
    if (!sendLine(engine, "isready") || !waitForPrefix(engine, "readyok", 10000)) {
        *problem = path + " gave no readyok";
        return false;
    }
    return true;
}

// Plays one game on the calling worker's thread. Both engines are new processes for each game, so
// nothing they learned in memory carries over. A failure to start, answer in time or move legally
// becomes a forfeit in the outcome.
GameOutcome playGame(const Settings& settings, int gameIndex)
{
    GameOutcome outcome;
    // Consecutive games share an opening: games 0 and 1 use opening 0, games 2 and 3 opening 1,
    // and game 32 starts again at 0.
    const int opening = (gameIndex / 2) % OPENING_COUNT;
    // Engine A has White in even games (when White moves first in the opening).
    const bool aIsFirst = gameIndex % 2 == 0;
    // The destructors stop both child processes on every return below.
    ScopedEngine engines[2];  // [0] A, [1] B
    std::string problem;
    for (int e = 0; e < 2; ++e) {
        if (!prepareEngine(engines[e].pipe, settings.engine[e], e == 0 ? settings.optionsA : settings.optionsB,
                           &problem)) {
            outcome.end = GameEnd::FORFEIT;
            outcome.scoreA = e == 0 ? 0.0 : 1.0;
            outcome.note = problem;
            return outcome;
        }
    }
    RefereeGame game;
    if (!startRefereeGame(game, openings[opening])) {
        outcome.note = "opening refused";
        return outcome;
    }
    const Color firstColor = currentPosition(game).activeColor;
    // The engine that has White.
    const int whiteEngine = (firstColor == WHITE) == aIsFirst ? 0 : 1;
    long long clock[2] = {settings.clockBase, settings.clockBase};  // by colour

    Color winner = WHITE;
    for (int ply = 0; ply < MAX_PLIES; ++ply) {
        // Tested before a move is requested, so a side that is mated or stalemated is never asked
        // to move. The winner is read only for checkmate.
        const GameEnd end = adjudicate(game, &winner);
        if (end != GameEnd::NONE) {
            outcome.end = end;
            outcome.plies = ply;
            if (end == GameEnd::CHECKMATE) {
                const int winnerEngine = winner == WHITE ? whiteEngine : 1 - whiteEngine;
                outcome.scoreA = winnerEngine == 0 ? 1.0 : 0.0;
            }
            return outcome;
        }
        const Color side = currentPosition(game).activeColor;
        const int mover = side == WHITE ? whiteEngine : 1 - whiteEngine;
        EnginePipe& engine = engines[mover].pipe;
        std::string go;
        int limit;
        if (settings.clockBase > 0) {
            go = "go wtime " + std::to_string(clock[WHITE]) + " btime " + std::to_string(clock[BLACK]) + " winc " +
                 std::to_string(settings.clockIncrement) + " binc " + std::to_string(settings.clockIncrement);
            // Waiting 5 seconds beyond the clock lets an overrun show up as a negative clock
            // below. With 1000 ms left, a silent engine is abandoned after 6000 ms and loses on
            // time.
            limit = int(clock[side]) + 5000;
        } else {
            go = "go movetime " + std::to_string(settings.moveTime);
            // Here the 5 seconds are plain tolerance, since no clock is checked: a move that comes
            // 3 seconds late still counts.
            limit = settings.moveTime + 5000;
        }
        // Sent before the start time is taken, so writing a long move list is not charged to the
        // mover. Write failures need no check here: an engine that has gone yields no bestmove and
        // forfeits.
        sendLine(engine, positionCommand(game));
        const long long started = enginePipeNow();
        sendLine(engine, go);
        std::string line;
        std::string best;
        for (;;) {
            // Recomputed for each line, so a steady stream of info lines cannot push the deadline
            // back.
            const long long left = started + limit - enginePipeNow();
            if (left <= 0 || !readEngineLine(engine, line, int(left))) break;
            // A malformed line is counted and reported but does not end the game; it still goes
            // through the bestmove test below.
            if (!checkEngineLine(line).empty()) {
                ++outcome.malformedLines;
                std::lock_guard<std::mutex> lock(printLock);
                fprintf(stderr, "game %d: malformed line from %s: %s (%s)\n", gameIndex + 1,
                        settings.engine[mover].c_str(), line.c_str(), checkEngineLine(line).c_str());
            }
            if (line.compare(0, 9, "bestmove ") == 0) {
                best = bestMoveOf(line);
                break;
            }
        }
        const long long used = enginePipeNow() - started;
        if (settings.clockBase > 0) {
            // The increment is added only after the check, so it cannot rescue an overrun. With
            // 1000 ms left and an increment of 100, using 950 leaves 150, while using 1001
            // forfeits; exactly 0 is still in time.
            clock[side] -= used;
            if (clock[side] < 0) {
                outcome.end = GameEnd::FORFEIT;
                outcome.note = "time forfeit";
                outcome.scoreA = mover == 0 ? 0.0 : 1.0;
                outcome.plies = ply;
                return outcome;
            }
            clock[side] += settings.clockIncrement;
        }
        // Reached only when the clock held, so a late move loses on time whether or not it is
        // legal. A successful playRefereeMove advances the game for the next ply.
        if (best.empty() || !playRefereeMove(game, best)) {
            outcome.end = GameEnd::FORFEIT;
            outcome.note = best.empty() ? "no bestmove in time" : "illegal move " + best;
            outcome.scoreA = mover == 0 ? 0.0 : 1.0;
            outcome.plies = ply;
            return outcome;
        }
    }
    outcome.end = GameEnd::MOVE_LIMIT;
    outcome.plies = MAX_PLIES;
    return outcome;
}

void usage()
{
    fprintf(stderr, "usage: match [-n games] [-j parallel] [-t movetime_ms | -c base_ms+inc_ms]\n"
                    "             [-s name=value]... [-a name=value]... [-b name=value]... engineA engineB\n");
}

// Later arguments override earlier ones, and -t switches clock mode off again. False means main
// prints the usage text.
bool parseArguments(int argc, char** argv, Settings* settings)
{
    int engines = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option given last without its value matches no branch that needs one and ends in the
        // refusal below.
        const bool hasValue = i + 1 < argc;
        if (argument == "-n" && hasValue) {
            settings->games = atoi(argv[++i]);
        } else if (argument == "-j" && hasValue) {
            settings->parallel = atoi(argv[++i]);
        } else if (argument == "-t" && hasValue) {
            settings->moveTime = atoi(argv[++i]);
            settings->clockBase = 0;
        } else if (argument == "-c" && hasValue) {
            const std::string value = argv[++i];
            // atoi stops at the '+', so "10000+100" gives a base of 10000 and an increment of 100;
            // without '+' the increment is 0.
            settings->clockBase = atoi(value.c_str());
            const std::size_t plus = value.find('+');
            settings->clockIncrement = plus == std::string::npos ? 0 : atoi(value.c_str() + plus + 1);
        } else if ((argument == "-s" || argument == "-a" || argument == "-b") && hasValue) {
            const std::string option = argv[++i];
            // -s passes both tests and reaches both lists, -a only the first and -b only the
            // second.
            if (argument != "-b") settings->optionsA.push_back(option);
            if (argument != "-a") settings->optionsB.push_back(option);
        } else if (!argument.empty() && argument[0] != '-' && engines < 2) {
            settings->engine[engines++] = argument;
        } else {
            return false;
        }
    }
    // atoi returns 0 for text that is not a number, so "-n x" is refused here too.
    if (engines != 2 || settings->games < 1 || settings->parallel < 1) return false;
    if (settings->clockBase <= 0 && settings->moveTime < 1) return false;
    // Each parallel game runs two engine processes, so the cap means at most 128 of them.
    if (settings->parallel > 64) settings->parallel = 64;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, &settings)) {
        usage();
        return 2;
    }
    initializeProgram();

    // Sized before the threads start and never resized, so each worker can write its own element
    // without the lock.
    std::vector<GameOutcome> outcomes(std::size_t(settings.games));
    std::atomic<int> nextGame{0};
    std::atomic<int> finished{0};
    double points = 0;
    int wins = 0, draws = 0, losses = 0;
    auto worker = [&]() {
        for (;;) {
            // Hands each index to exactly one worker. The counter runs past settings.games as the
            // workers find no game left and return.
            const int index = nextGame.fetch_add(1);
            if (index >= settings.games) return;
            const GameOutcome outcome = playGame(settings, index);
            outcomes[std::size_t(index)] = outcome;
            // Taken after the game, so games run in parallel; totals and output share one lock, so
            // each printed tally includes its own game. Lines appear in finishing order, not by
            // game number.
            std::lock_guard<std::mutex> lock(printLock);
            ++finished;
            points += outcome.scoreA;
            // Scores are 0, 0.5 or 1, and the thresholds lie between them, which avoids comparing
            // doubles for equality.
            if (outcome.scoreA > 0.75) ++wins;
            else if (outcome.scoreA < 0.25) ++losses;
            else ++draws;
            printf("game %3d (opening %2d, A %s): %s by %s after %d plies%s%s   [W %d D %d L %d]\n", index + 1,
                   (index / 2) % OPENING_COUNT + 1, index % 2 == 0 ? "first" : "second",
                   outcome.scoreA > 0.75   ? "A wins"
                   : outcome.scoreA < 0.25 ? "B wins"
                                           : "draw",
                   gameEndName(outcome.end), outcome.plies, outcome.note.empty() ? "" : ": ", outcome.note.c_str(),
                   wins, draws, losses);
            fflush(stdout);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < settings.parallel; ++i) workers.emplace_back(worker);
    // After the joins no worker is left, so the totals and outcomes are read without the lock.
    for (std::thread& thread : workers) thread.join();

    int malformed = 0;
    for (const GameOutcome& outcome : outcomes) malformed += outcome.malformedLines;
    const double fraction = points / settings.games;
    printf("\n%s vs %s: %d games, W %d D %d L %d, score %.1f / %d = %.1f%%", settings.engine[0].c_str(),
           settings.engine[1].c_str(), settings.games, wins, draws, losses, points, settings.games, 100.0 * fraction);
    // At 0 or 1 the formula has no finite value, so the difference is left out. A score of 75%
    // gives -400 * log10(1/0.75 - 1), about +191.
    if (fraction > 0 && fraction < 1) {
        printf(", Elo difference %+.0f", -400.0 * std::log10(1.0 / fraction - 1.0));
    }
    printf("\n");
    if (malformed > 0) printf("malformed lines: %d\n", malformed);
    return 0;
}
