#ifndef CORVINA_TESTS_TABLEBASE_TEST_SUPPORT_H
#define CORVINA_TESTS_TABLEBASE_TEST_SUPPORT_H

// Tablebase files made by tools/tablebase_generator for the tests: running
// it into a directory, reading a file back, and a position's entry and value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "corvina.h"
#include "tablebase/descriptor.h"
#include "board/fen.h"
#include "board/legality.h"
#include "board/position.h"
#include "search/coordination.h"
#include "tools/support/perft.h"
#include "tests/process_runner.h"
#include "tests/search_test_support.h"
#include "tools/support/random_endgame.h"

namespace tablebase_test {

// Writes the tables (signatures such as "kqk") into directory.
inline ProcessResult generateTables(const std::string& directory, const std::vector<std::string>& signatures,
                                    int timeoutMillis = 300000)
{
    ProcessOptions options;
    options.arguments.push_back(directory);
    options.arguments.insert(options.arguments.end(), signatures.begin(), signatures.end());
    options.timeoutMillis = timeoutMillis;
    return runProcess(CORVINA_TABLEBASE_GENERATOR, options);
}

inline std::vector<std::int8_t> readTableFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::vector<std::int8_t>(bytes.begin(), bytes.end());
}

// The signature of a position's men ("kbnk"), White's men first.
inline std::string signatureOf(const Position& pos)
{
    std::string text;
    for (int color = WHITE; color <= BLACK; ++color) {
        text += 'k';
        for (const auto& [piece, letter] :
             {std::pair{QUEEN, 'q'}, {ROOK, 'r'}, {BISHOP, 'b'}, {KNIGHT, 'n'}, {PAWN, 'p'}})
            text.append(std::size_t(countSquares(pos.pieceBitboards[piece + color])), letter);
    }
    return text;
}

// The entry of a position in its table (White's material as the table
// holds it, no en-passant right), through the table's own index function.
inline UINT64 entryOf(const Position& pos, int id)
{
    std::int32_t lists[2][16] = {};
    for (int color = WHITE; color <= BLACK; ++color) {
        const std::pair<int, int> groups[] = {{PAWN, PIECE_SLOT_PAWNS},
                                              {KNIGHT, PIECE_SLOT_KNIGHTS},
                                              {BISHOP, PIECE_SLOT_BISHOPS},
                                              {ROOK, PIECE_SLOT_ROOKS},
                                              {QUEEN, PIECE_SLOT_QUEENS}};
        for (const auto& [piece, slot] : groups) {
            Bitboard set = pos.pieceBitboards[piece + color];
            for (int i = slot; set; ++i) lists[color][i] = popHighestSquare(&set);
        }
        lists[color][PIECE_SLOT_KING] = pos.kingSquare[color];
    }
    return tablebaseDescriptors[id].indexFunction[pos.activeColor](lists[WHITE], lists[BLACK], TB_NO_EP, 0);
}

// A stored byte as a score on the search's mate scale for the side to move:
// mate in n moves MATE_SCORE - (2n - 1), mated in m moves -MATE_SCORE + 2m,
// a draw 0; 127 (unknown) gives TB_NO_SCORE.
constexpr int scoreOfByte(int byte)
{
    if (byte == 127) return TB_NO_SCORE;
    if (byte == 0) return 0;
    const int mateIn = byte == -128 ? 127 : 127 - byte;
    if (byte > 0 || byte == -128) return MATE_SCORE - (2 * mateIn - 1);
    const int matedIn = byte == -127 ? 126 : byte + 126;
    return -MATE_SCORE + 2 * matedIn;
}

// The score of a move to a position of the given score, for the mover.
constexpr int scoreAfterMove(int score) { return score > 0 ? 1 - score : score < 0 ? -score - 1 : 0; }

// Generated files by signature, both sides.
struct TableSet {
    std::string directory;
    std::map<std::string, std::vector<std::int8_t>> sides[2];

    bool load(const std::string& signature)
    {
        for (int side = 0; side < 2; ++side) {
            sides[side][signature] = tablebase_test::readTableFile(directory + "/" + signature +
                                                                   (side == 0 ? ".nbw" : ".nbb"));
            if (sides[side][signature].empty()) return false;
        }
        return true;
    }

    // The score of a legal position for its side to move: a draw for the
    // endings without mating material, TB_NO_SCORE when the table is missing
    // or the entry is outside it. Material that the tables hold with the
    // colours exchanged is read from the mirrored position.
    int score(const Position& pos) const
    {
        const std::string signature = signatureOf(pos);
        if (signature == "kk" || signature == "kbk" || signature == "knk") return 0;
        if (findTablebaseId(signature.c_str()) == 0) {
            const Position mirrored = perft::mirrorPosition(pos);
            return findTablebaseId(signatureOf(mirrored).c_str()) == 0 ? TB_NO_SCORE : score(mirrored);
        }
        const auto found = sides[pos.activeColor].find(signature);
        if (found == sides[pos.activeColor].end()) return TB_NO_SCORE;
        const UINT64 entry = entryOf(pos, findTablebaseId(signature.c_str()));
        if (entry >= found->second.size()) return TB_NO_SCORE;
        return scoreOfByte(found->second[entry]);
    }
};

inline Position fromFen(const char* fen)
{
    Position pos{};
    EXPECT_EQ(parseFen(fen, &pos), 0) << fen;
    recalculatePosition(&pos);
    return pos;
}

// A forced mate for the side to move found by the mate search within
// mateIn moves: its score, or 0 when it finds none.
inline int mateSearchScore(const Position& pos, int mateIn)
{
    char fen[FEN_BUFFER_SIZE];
    writeFen(&pos, fen);
    search_test::SearchSetup setup;
    if (!setup.load(fen)) return TB_NO_SCORE;
    setup.request->mode = SEARCH_MATE;
    setup.request->mateIn = mateIn;
    setNumberOfThreads(1);
    startSearchThreads(setup.request.get());
    waitForSearchThreads();
    int best = 0;
    const MovePicker& found = setup.request->found;
    for (int i = 0; i < found.count; ++i) best = std::max(best, getMoveScore(found.moves[i]));
    return best;
}

// Checks a position of the given tablebase score against the mate search:
// a mate in n moves (n up to longest) is found in n moves and not in n - 1.
// Whether it compared: false, with nothing checked, for the other scores.
inline bool compareWithMateSearch(const Position& pos, int score, int longest)
{
    const int moves = score > 0 ? (MATE_SCORE + 1 - score) / 2 : 0;
    if (moves == 0 || moves > longest) return false;
    char fen[FEN_BUFFER_SIZE];
    writeFen(&pos, fen);
    EXPECT_EQ(mateSearchScore(pos, moves), score) << fen;
    if (moves > 1) {
        EXPECT_EQ(mateSearchScore(pos, moves - 1), 0) << fen;
    }
    return true;
}

// A random legal placement of the kings and the given men with the side to
// move; tries until one is legal.
inline Position randomPosition(std::mt19937& random, const std::vector<Piece>& men, Color toMove)
{
    for (;;) {
        Position pos;
        if (placeRandomMen(random, men, &pos) && legalWithSideToMove(&pos, toMove)) return pos;
    }
}

}  // namespace tablebase_test

#endif
