// Builds the king-and-pawn bitbase (each side its king and at most one pawn)
// by retrograde analysis, and writes it as C++ data:
//
//   kpk_generator search/kpk_bitbase_data.cpp
//
// The solver (tools/support/retrograde_solver.h) works out every ending a promotion
// or a capture leads to as well; the bitbase keeps only win or not.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "search/evaluation_bitbase.h"
#include "tools/support/retrograde_solver.h"

namespace {

using namespace retrograde;

// Value for white to move of kings K (white) and k (black), white pawn P and
// black pawn p (56 = none).
int entryValue(Square K, Square k, int P, int p)
{
    State s;
    s.stm = WHITE;
    s.count = 2;
    s.square[0] = K;
    s.square[1] = k;
    s.code[0] = WHITE_KING;
    s.code[1] = BLACK_KING;
    if (P != 56) {
        s.square[s.count] = P;
        s.code[s.count++] = WHITE_PAWN;
    }
    if (p != 56) {
        s.square[s.count] = p;
        s.code[s.count++] = BLACK_PAWN;
    }
    if (!legalPlacement(s)) return 0;
    if (s.count == 2) return 1;  // bare kings: legal placements hold 1
    const int v = lookUp(s);
    return isWin(v) ? 1 : isLoss(v) ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.cpp\n", argv[0]);
        return 2;
    }
    initializeDistanceTables();
    initializeBitboard();
    const auto start = std::chrono::steady_clock::now();
    Material kpkp;
    kpkp.count = 2;
    kpkp.piece[0] = WHITE_PAWN;
    kpkp.piece[1] = BLACK_PAWN;
    solve(kpkp);

    std::vector<std::uint64_t> words(KPK_WORDS, 0);
    for (int p = 8; p <= 56; ++p)
        for (int P = 8; P <= 56; ++P)
            for (Square k = 0; k < 64; ++k)
                for (int rank = 0; rank < 8; ++rank)
                    for (int file = 0; file < 4; ++file) {
                        const std::uint64_t v = std::uint64_t(entryValue(makeSquare(file, rank), k, P, p));
                        const int bit = kpkBitIndex(makeSquare(file, rank), k, P, p);
                        words[bit >> 6] |= v << (bit & 63);
                    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// King-and-pawn bitbase: made by tools/kpk_generator.cpp, do not edit.\n");
    std::fprintf(out, "#include \"search/evaluation_bitbase.h\"\n\n");
    std::fprintf(out, "const std::uint64_t kpkBitbase[KPK_WORDS] = {\n");
    for (size_t i = 0; i < words.size(); ++i)
        std::fprintf(out, "0x%llx,%s", static_cast<unsigned long long>(words[i]), i % 8 == 7 ? "\n" : "");
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr, "bitbase written in %.1f s\n", seconds);
    return 0;
}
