// Writes uncompressed one-byte tablebase files (White to move in
// SIGNATURE.nbw, Black to move in SIGNATURE.nbb) from the retrograde solver:
//
//   tablebase_generator OUTDIR kqk krk kbnk kpk
//
// Any table of three or four men works except kpkp, whose positions with an
// en-passant right the solver does not hold; a table whose one file serves
// both sides to move (kqkq) gets only its .nbw file. Entries are placed by
// the table's own index functions; an entry that no legal position reaches
// holds 127, the code for "unknown". Prints per side the entry count and the
// longest win and loss in moves.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tablebase/descriptor.h"
#include "tablebase/index_tables.h"
#include "tools/support/program_arguments.h"
#include "tools/support/retrograde_solver.h"

namespace {

using namespace retrograde;

constexpr std::int8_t BYTE_UNKNOWN = 127;

// The one-byte code of a solver value: mate in n moves 127 - n, mated in m
// moves m - 126, draw 0.
std::int8_t encodeValue(int value)
{
    if (isWin(value)) return std::int8_t(127 - (plies(value) + 1) / 2);
    if (isLoss(value)) return std::int8_t(plies(value) / 2 - 126);
    return 0;
}

// The men of a signature such as "kbnk" in solver order, or false when the
// solver cannot hold them.
bool materialOfSignature(const char* signature, Material* material)
{
    if (signature[0] != 'k') return false;
    int color = WHITE;
    for (const char* c = signature + 1; *c; ++c) {
        if (*c == 'k') {
            if (color == BLACK) return false;
            color = BLACK;
            continue;
        }
        const char* letters = "pnbrq";
        const char* found = std::strchr(letters, *c);
        if (!found || material->count == 2) return false;
        static constexpr int types[5] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
        material->piece[material->count++] = types[found - letters] + color;
    }
    return color == BLACK &&
           !(material->count == 2 && material->piece[0] == WHITE_PAWN && material->piece[1] == BLACK_PAWN);
}

int slotBase(int code)
{
    switch (pieceType(code)) {
    case PAWN: return PIECE_SLOT_PAWNS;
    case KNIGHT: return PIECE_SLOT_KNIGHTS;
    case BISHOP: return PIECE_SLOT_BISHOPS;
    case ROOK: return PIECE_SLOT_ROOKS;
    case QUEEN: return PIECE_SLOT_QUEENS;
    default: return PIECE_SLOT_KING;
    }
}

struct SideSummary {
    std::int64_t entries = 0;
    std::int64_t positions = 0;
    int longestWin = 0;    // moves
    int longestLoss = -1;  // moves; -1: no loss
};

// Fills one side's file image; false (with a message) when the index
// functions do not fit the solver's positions.
bool buildSide(int id, int side, const Table& table, std::vector<std::int8_t>* image, SideSummary* summary)
{
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    const std::int64_t entries = descriptor.entryCount[side];
    image->assign(std::size_t(entries), BYTE_UNKNOWN);
    summary->entries = entries;
    const std::uint32_t placements = 1u << table.shift;
    for (std::uint32_t placement = 0; placement < placements; ++placement) {
        const std::uint32_t index = std::uint32_t(side) << table.shift | placement;
        const int value = table.value[index];
        if (value == VALUE_ILLEGAL) continue;
        const State s = decode(table.material, index);
        std::int32_t lists[2][16] = {};
        int used[2][16] = {};
        for (int i = 0; i < s.count; ++i) {
            const int color = s.code[i] & 1;
            const int base = slotBase(s.code[i]);
            lists[color][base + used[color][base]++] = s.square[i];
        }
        const UINT64 entry = descriptor.indexFunction[side](lists[WHITE], lists[BLACK], TB_NO_EP, 0);
        if (entry >= UINT64(entries)) {
            std::fprintf(stderr, "%s side %d: position %u gets entry %llu beyond %lld\n", descriptor.signature, side,
                         index, static_cast<unsigned long long>(entry), static_cast<long long>(entries));
            return false;
        }
        const std::int8_t code = encodeValue(value);
        std::int8_t& slot = (*image)[std::size_t(entry)];
        if (slot != BYTE_UNKNOWN && slot != code) {
            std::fprintf(stderr, "%s side %d: entry %llu holds %d and %d\n", descriptor.signature, side,
                         static_cast<unsigned long long>(entry), slot, code);
            return false;
        }
        if (slot == BYTE_UNKNOWN) ++summary->positions;
        slot = code;
        if (isWin(value)) summary->longestWin = std::max(summary->longestWin, (plies(value) + 1) / 2);
        if (isLoss(value)) summary->longestLoss = std::max(summary->longestLoss, plies(value) / 2);
    }
    return true;
}

bool writeFile(const std::string& name, const std::vector<std::int8_t>& image)
{
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) {
        std::perror(name.c_str());
        return false;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(name.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!hasArguments(argc, argv, 2, "OUTDIR SIGNATURE... (e.g. kqk krk kbnk kpk)")) return 2;
    initializeDistanceTables();
    initializeBitboard();
    buildIndexTables();
    solver().quiet = true;
    const std::string directory = argv[1];
    for (int arg = 2; arg < argc; ++arg) {
        const char* signature = argv[arg];
        const int id = findTablebaseId(signature);
        Material material;
        if (id == 0 || !materialOfSignature(signature, &material) ||
            (tablebaseDescriptors[id].flags & (TB_TWO_BYTE | TB_SPLIT)) != 0) {
            std::fprintf(stderr, "%s: not a table this generator can make\n", signature);
            return 2;
        }
        const auto start = std::chrono::steady_clock::now();
        const Table& table = solve(material);
        const int sides = (tablebaseDescriptors[id].flags & TB_SYMMETRIC) ? 1 : 2;
        for (int side = 0; side < sides; ++side) {
            std::vector<std::int8_t> image;
            SideSummary summary;
            if (!buildSide(id, side, table, &image, &summary)) return 1;
            const std::string name = directory + "/" + signature + (side == 0 ? ".nbw" : ".nbb");
            if (!writeFile(name, image)) return 1;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%s %lld entries %lld positions longest win %d longest loss %d %.1f s\n", name.c_str(),
                        static_cast<long long>(summary.entries), static_cast<long long>(summary.positions),
                        summary.longestWin, summary.longestLoss, seconds);
        }
    }
    return 0;
}
