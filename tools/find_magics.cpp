// Finds magic multipliers for the rook (index shift 52) and bishop (shift 55)
// attack tables by a random search over sparse 64-bit numbers, and prints them
// as C++ arrays to paste into board/bitboard.cpp. A fixed seed makes the
// output reproducible. Run once; the engine never searches at run time.
#include <bit>
#include <cstdio>
#include <vector>

#include "board/bitboard.h"

namespace {

UINT64 rngState = 0x6D61676963ULL;

UINT64 nextRandom()
{
    // xorshift64*
    rngState ^= rngState >> 12;
    rngState ^= rngState << 25;
    rngState ^= rngState >> 27;
    return rngState * 0x2545F4914F6CDD1DULL;
}

UINT64 sparseRandom() { return nextRandom() & nextRandom() & nextRandom(); }

UINT64 rayAttacks(int square, UINT64 occupied, bool rook)
{
    static const int rookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static const int bishopSteps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int(*steps)[2] = rook ? rookSteps : bishopSteps;
    UINT64 result = 0;
    for (int d = 0; d < 4; ++d) {
        int f = square & 7, r = square >> 3;
        for (;;) {
            f += steps[d][0];
            r += steps[d][1];
            if (f < 0 || f > 7 || r < 0 || r > 7) break;
            UINT64 bit = 1ULL << (f + 8 * r);
            result |= bit;
            if (occupied & bit) break;
        }
    }
    return result;
}

// The squares whose occupancy changes the attacks: the board's own masks,
// which do not depend on the multipliers.
UINT64 relevantMask(int square, bool rook)
{
    return rook ? rookAttackTable[square].mask : bishopAttackTable[square].mask;
}

UINT64 findMagic(int square, bool rook)
{
    const int shift = rook ? ROOK_MAGIC_SHIFT : BISHOP_MAGIC_SHIFT;
    const UINT64 mask = relevantMask(square, rook);
    std::vector<UINT64> occupancies, attacks;
    UINT64 subset = 0;
    do {  // every subset of the mask (carry-rippler)
        occupancies.push_back(subset);
        attacks.push_back(rayAttacks(square, subset, rook));
        subset = (subset - mask) & mask;
    } while (subset != 0);
    std::vector<UINT64> table(size_t(1) << (64 - shift));
    std::vector<int> stamp(table.size(), -1);
    for (int attempt = 0;; ++attempt) {
        const UINT64 magic = sparseRandom();
        if (std::popcount((mask * magic) >> 56) < 6) continue;
        bool ok = true;
        for (size_t i = 0; i < occupancies.size() && ok; ++i) {
            const size_t index = size_t((occupancies[i] * magic) >> shift);
            if (stamp[index] != attempt) {
                stamp[index] = attempt;
                table[index] = attacks[i];
            } else if (table[index] != attacks[i]) {
                ok = false;
            }
        }
        if (ok) return magic;
    }
}

void printTable(const char* name, bool rook)
{
    std::printf("constexpr UINT64 %s[64] = {\n", name);
    for (int s = 0; s < 64; ++s)
        std::printf("%s0x%016llXULL,%s", s % 4 == 0 ? "    " : " ", static_cast<unsigned long long>(findMagic(s, rook)),
                    s % 4 == 3 ? "\n" : "");
    std::printf("};\n");
}

}  // namespace

int main()
{
    initializeDistanceTables();
    initializeBitboard();
    printTable("rookMagics", true);
    printTable("bishopMagics", false);
    return 0;
}
