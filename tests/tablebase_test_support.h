#ifndef CORVINA_TESTS_TABLEBASE_TEST_SUPPORT_H
#define CORVINA_TESTS_TABLEBASE_TEST_SUPPORT_H

// Tablebase files made by tools/tablebase_generator for the tests: running
// it into a directory, reading a file back, and a position's entry and value.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "corvina.h"
#include "tablebase/descriptor.h"
#include "tests/process_runner.h"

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

inline int tableId(const char* signature)
{
    for (int id = 1; id <= TABLEBASE_COUNT; ++id)
        if (std::strcmp(tablebaseDescriptors[id].signature, signature) == 0) return id;
    return 0;
}

// The signature of a position's men ("kbnk"), White's men first.
inline std::string signatureOf(const Position& pos)
{
    std::string text;
    for (int color = WHITE; color <= BLACK; ++color) {
        text += 'k';
        for (const auto& [piece, letter] : {std::pair{QUEEN, 'q'}, {ROOK, 'r'}, {BISHOP, 'b'}, {KNIGHT, 'n'}, {PAWN, 'p'}})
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

}  // namespace tablebase_test

#endif
