// The tablebase generator run as a program: its files have the registry's
// sizes, every entry is the best of its moves by our own move generator,
// the longest mates are the known ones, and the mate search finds the
// distances the files give.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/position.h"
#include "search/coordination.h"
#include "tablebase/index_tables.h"
#include "tests/search_test_support.h"
#include "tests/tablebase_test_support.h"
#include "tools/support/perft.h"

namespace {

using tablebase_test::fromFen;
using tablebase_test::scoreAfterMove;
using tablebase_test::signatureOf;
using tablebase_test::TableSet;

// Fixture that runs the generator into a fresh directory for each test, loads the resulting files
// into tables, and checks them without the engine's own probe. A score runs from the side to move:
// 30000 minus the plies to mate for a win, the negative of that for a loss, 0 for a draw. The
// index tables are built once for the suite, because the tests call the registry's index functions
// without registering a directory first.
class TablebaseGenerator : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initializeProgramForTests();
        buildIndexTables();
    }

    void SetUp() override { tables.directory = makeTestDirectory(); }
    void TearDown() override { removeTestDirectory(tables.directory); }

    // Fills tables for the test body, so it has to run before tables.score or checkEveryEntry. An
    // ASSERT that fails here leaves only this helper; the calling test carries on with whatever
    // was loaded.
    void generate(const std::vector<std::string>& signatures)
    {
        const auto began = std::chrono::steady_clock::now();
        const ProcessResult r = tablebase_test::generateTables(tables.directory, signatures);
        // Taken before the files are loaded, so the time limit in the kbnk test measures the
        // generator process alone.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const std::string& signature : signatures) ASSERT_TRUE(tables.load(signature)) << signature;
        std::printf("generated in %.1f s\n%s", seconds, r.out.c_str());
    }

    // Walks every placement of the table's men (white men as given) with
    // either side to move and checks one legal position of every entry
    // against the best of its moves; the other placements of an entry are
    // its symmetric images. Every entry that holds a value must have been
    // reached. Returns the longest win and loss per side in moves.
    struct Longest {
        // 0 means no won entry was met, since the shortest win counts as 1.
        int win[2] = {0, 0};
        // Starts at -1 because 0 is a real result: the side to move is already mated.
        int loss[2] = {-1, -1};
        long checked = 0;
    };
    // Handles one or two white men beside the kings, as squares has four places. It returns at the
    // first wrong entry, which keeps a bad file from flooding the output but leaves the counts
    // short.
    Longest checkEveryEntry(const std::string& signature, const std::vector<Piece>& men)
    {
        perft::ThreadHolder holder;
        Longest longest;
        const int id = findTablebaseId(signature.c_str());
        const int count = 2 + int(men.size());
        std::vector<bool> reached[2];
        for (int side = 0; side < 2; ++side) reached[side].assign(tables.sides[side][signature].size(), false);
        int squares[4];
        // Six bits per man: 262144 placements for three men, 16777216 for four. The lowest six
        // bits are the white king, the next six the black king, then the men in the order given.
        const long total = 1L << (6 * count);
        for (long code = 0; code < total; ++code) {
            long rest = code;
            for (int i = 0; i < count; ++i) {
                squares[i] = int(rest & 63);
                rest >>= 6;
            }
            // A distance of 0 or 1 rules out kings on the same square as well as adjacent ones, so
            // the loop below compares only the other men with those before them.
            bool clash = squareDistance[squares[0]][squares[1]] <= 1;
            for (int i = 2; i < count && !clash; ++i) {
                for (int j = 0; j < i; ++j) clash |= squares[i] == squares[j];
                clash |= pieceType(men[i - 2]) == PAWN && (squares[i] < 8 || squares[i] >= 56);
            }
            if (clash) continue;
            std::int32_t lists[2][16] = {};
            int used[16] = {};
            lists[WHITE][PIECE_SLOT_KING] = squares[0];
            lists[BLACK][PIECE_SLOT_KING] = squares[1];
            for (int i = 2; i < count; ++i) {
                const int slot = pieceType(men[i - 2]) == PAWN     ? PIECE_SLOT_PAWNS
                                 : pieceType(men[i - 2]) == KNIGHT ? PIECE_SLOT_KNIGHTS
                                 : pieceType(men[i - 2]) == BISHOP ? PIECE_SLOT_BISHOPS
                                 : pieceType(men[i - 2]) == ROOK   ? PIECE_SLOT_ROOKS
                                                                   : PIECE_SLOT_QUEENS;
                // Each kind of man has its own run of places in the list, and used counts how many
                // are filled, so a second man of the same kind would go into the next place.
                lists[WHITE][slot + used[slot]++] = squares[i];
            }
            for (int toMove = WHITE; toMove <= BLACK; ++toMove) {
                const UINT64 entry = tablebaseDescriptors[id].indexFunction[toMove](lists[WHITE], lists[BLACK],
                                                                                    TB_NO_EP, 0);
                // The range test has to come first, as reached cannot be read past its end. An
                // entry already marked is a symmetric image of a checked position and is skipped
                // before the costly move generation.
                if (entry < reached[toMove].size() && reached[toMove][entry]) continue;
                Position pos{};
                pos.board[squares[0]] = WHITE_KING;
                pos.board[squares[1]] = BLACK_KING;
                for (int i = 2; i < count; ++i) pos.board[squares[i]] = men[i - 2];
                pos.activeColor = toMove;
                pos.enPassantSquare = NO_SQUARE;
                pos.moveNumber = 1;
                recalculatePosition(&pos);
                // An illegal placement leaves its entry unmarked, so a later legal image can still
                // claim it. If none does, the final loop expects 127 there.
                if (!isLegalPosition(pos)) continue;
                const int stored = tables.score(pos);
                EXPECT_NE(stored, TB_NO_SCORE) << signature << " " << code << " " << toMove;
                if (stored == TB_NO_SCORE) return longest;
                reached[toMove][entry] = true;
                setupFromPosition(holder.get(), &pos);
                MovePicker list;
                generateLegalMoves(*holder.get(), list);
                // Without moves the result is fixed: 0 for stalemate, -30000 for mate. With moves,
                // the start value only has to lie below what the moves give.
                int best = list.count > 0 ? -TB_NO_SCORE : isNotInCheck(pos) ? 0 : -MATE_SCORE;
                for (int i = 0; i < list.count; ++i) {
                    playMove(holder.get(), list.moves[i]);
                    const int next = tables.score(holder->position);
                    // The move is taken back before the score is examined, so the next move starts
                    // from the same position.
                    unmakeMove(holder.get());
                    EXPECT_NE(next, TB_NO_SCORE) << signature << " placement " << code << " move " << i;
                    if (next == TB_NO_SCORE) return longest;
                    best = std::max(best, scoreAfterMove(next));
                }
                if (stored != best) {
                    ADD_FAILURE() << signature << " placement " << code << " side " << toMove << " stored " << stored
                                  << " best of the moves " << best;
                    return longest;
                }
                ++longest.checked;
                // Turns plies into moves. A stored 29999 gives (30001 - 29999) / 2 = 1, and 29969
                // gives 16. For losses, -29968 gives 32 / 2 = 16 and -30000 gives 0.
                if (stored > 0) longest.win[toMove] = std::max(longest.win[toMove], (MATE_SCORE + 1 - stored) / 2);
                if (stored < 0) longest.loss[toMove] = std::max(longest.loss[toMove], (stored + MATE_SCORE) / 2);
            }
        }
        // what no legal position reaches holds "unknown"
        for (int side = 0; side < 2; ++side) {
            const std::vector<std::int8_t>& bytes = tables.sides[side][signature];
            for (std::size_t entry = 0; entry < bytes.size(); ++entry)
                if (!reached[side][entry]) {
                    EXPECT_EQ(bytes[entry], 127) << signature << " side " << side << " entry " << entry;
                    // One report per side is enough; a shifted file would otherwise fail at nearly
                    // every unreached entry.
                    if (bytes[entry] != 127) break;
                }
        }
        return longest;
    }

    TableSet tables;
    double seconds = 0;
};

TEST_F(TablebaseGenerator, FilesHaveTheRegistrySizes)
{
    generate({"kqk", "krk", "kpk"});
    for (const char* signature : {"kqk", "krk", "kpk"})
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(std::int64_t(tables.sides[side][signature].size()),
                      tablebaseDescriptors[findTablebaseId(signature)].entryCount[side])
                << signature << " side " << side;
    // Fixed numbers beside the registry comparison, which alone would still pass if generator and
    // registry changed together.
    EXPECT_EQ(tables.sides[0]["krk"].size(), 27030u);
    EXPECT_EQ(tables.sides[1]["kpk"].size(), 84012u);
}

TEST_F(TablebaseGenerator, ThreeMenEntriesAreTheBestOfTheirMoves)
{
    // All three tables are needed at once: a pawn that promotes leads into kqk or krk, and
    // checkEveryEntry demands a score for the position after each move.
    generate({"kqk", "krk", "kpk"});
    const Longest queen = checkEveryEntry("kqk", {WHITE_QUEEN});
    const Longest rook = checkEveryEntry("krk", {WHITE_ROOK});
    const Longest pawn = checkEveryEntry("kpk", {WHITE_PAWN});
    // the longest mates with the stronger side to move, and the longest
    // defence with the lone king to move
    EXPECT_EQ(queen.win[WHITE], 10);
    EXPECT_EQ(queen.loss[BLACK], 10);
    EXPECT_EQ(rook.win[WHITE], 16);
    EXPECT_EQ(rook.loss[BLACK], 16);
    // The untouched start values -1 and 0 show that White never loses with the queen and Black
    // never wins against the rook.
    EXPECT_EQ(queen.loss[WHITE], -1);
    EXPECT_EQ(rook.win[BLACK], 0);
    EXPECT_GT(pawn.win[WHITE], 16);  // a queen made, then mated
    // Pins how many entries have a legal position, 263856 in total, so a change in indexing or
    // legality shows even where the scores still agree.
    EXPECT_EQ(queen.checked + rook.checked + pawn.checked, 18492 + 28644 + 22400 + 28644 + 81664 + 84012);
}

TEST_F(TablebaseGenerator, KingBishopAndKnightMateInThirtyThree)
{
    if (!perft::fastBuild) GTEST_SKIP() << "the four-man table is made in optimised builds only";
    generate({"kbnk"});
    EXPECT_LT(seconds, 120.0);  // about 12 s on x86-64, 28 s on i386
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(std::int64_t(tables.sides[side]["kbnk"].size()),
                  tablebaseDescriptors[findTablebaseId("kbnk")].entryCount[side]);
    const Longest longest = checkEveryEntry("kbnk", {WHITE_BISHOP, WHITE_KNIGHT});
    EXPECT_EQ(longest.win[WHITE], 33);
    EXPECT_EQ(longest.loss[BLACK], 33);
    EXPECT_EQ(longest.checked, 1391681 + 1747284);
}

TEST_F(TablebaseGenerator, TheRookMateInOne)
{
    generate({"krk"});
    const Position pos = fromFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1");
    EXPECT_EQ(tables.score(pos), MATE_SCORE - 1);
}

TEST_F(TablebaseGenerator, DistancesAgreeWithTheMateSearch)
{
    generate({"kqk", "krk"});
    std::mt19937 random(20261226);
    // longer mates take the mate search long in sanitizer builds
    const int longest = perft::fastBuild ? 8 : 2;
    int compared = 0;
    // The cap on tries ends the loop if too few positions qualify, and the count after it then
    // fails.
    for (int tries = 0; tries < 200000 && compared < 24; ++tries) {
        // The ending switches only when a comparison has counted, so queen and rook take turns and
        // a position that does not count is replaced by another of the same ending.
        const Position pos = tablebase_test::randomPosition(random, {compared % 2 ? WHITE_ROOK : WHITE_QUEEN}, WHITE);
        const int stored = tables.score(pos);
        ASSERT_NE(stored, TB_NO_SCORE);
        compared += tablebase_test::compareWithMateSearch(pos, stored, longest);
    }
    EXPECT_EQ(compared, 24);
}

TEST_F(TablebaseGenerator, RefusesWhatItCannotMake)
{
    // These call generateTables directly, because generate insists on exit code 0. Code 2 answers
    // a request the program rejects, code 1 a valid table whose file cannot be written, and the
    // message must name that file.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"kpkp"}, {"kxk"}, {"kqqqkq"}, {"kqqkqq"}, {}}) {
        const ProcessResult r = tablebase_test::generateTables(tables.directory, arguments);
        EXPECT_EQ(r.exitCode, 2) << (arguments.empty() ? "no table" : arguments[0]);
        EXPECT_FALSE(r.err.empty());
    }
    const ProcessResult missing = tablebase_test::generateTables(tables.directory + "/none", {"krk"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none/krk.nbw"), std::string::npos) << missing.err;
}

}  // namespace
