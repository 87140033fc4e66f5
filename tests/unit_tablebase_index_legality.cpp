// Tablebase index functions against legal positions: for every table side
// of three and four men all positions are enumerated; every legal one gets a
// number below the side's entry count, the largest plus one is the count,
// and two positions share a number only when one is a symmetric image of the
// other. Five-men sides are sampled king pair by king pair (optimised builds
// only). Legality comes from the engine's attack tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/bitboard.h"
#include "tablebase/descriptor.h"
#include "tablebase/index_functions.h"
#include "tablebase/index_tables.h"
#include "tablebase_index_support.h"
#include "tools/support/perft.h"

namespace {

using tbtest::Material;
using tbtest::TablePosition;

// One man to place: its colour, kind and place in its group.
struct Man {
    int colour;
    int kind;
    int slot;
};

std::vector<Man> menOf(const Material& m)
{
    std::vector<Man> men;
    for (int c = 0; c < 2; ++c)
        for (int k = 5; k >= 1; --k)
            for (int j = 0; j < m.count[c][k]; ++j) men.push_back(Man{c, k, j});
    return men;
}

// Is the king on square attacked by colour c's men (kings included)?
bool attackedBy(const TablePosition& p, const Material& m, int c, int square, Bitboard occupied)
{
    const Bitboard target = squareBit[square];
    if (pieceAttacks[KING][p.king[c]] & target) return true;
    for (int k = 1; k <= 5; ++k) {
        for (int j = 0; j < m.count[c][k]; ++j) {
            const int s = p.men[c][k][j];
            Bitboard attacks = 0;
            switch (k) {
            case 1: attacks = pieceAttacks[WHITE_PAWN + c][s]; break;
            case 2: attacks = getKnightAttacks(s); break;
            case 3: attacks = getBishopAttacks(s, occupied); break;
            case 4: attacks = getRookAttacks(s, occupied); break;
            default: attacks = getQueenAttacks(s, occupied); break;
            }
            if (attacks & target) return true;
        }
    }
    return false;
}

// Calls visit(position, occupied) for every placement of the men on free
// squares (pawns on ranks 2-7, like men in ascending order).
template <typename Visit>
void placeMen(TablePosition& p, const std::vector<Man>& men, size_t i, Bitboard occupied, Visit& visit)
{
    if (i == men.size()) {
        visit(p, occupied);
        return;
    }
    const Man& man = men[i];
    int low = man.kind == 1 ? 8 : 0;
    const int high = man.kind == 1 ? 55 : 63;
    if (man.slot > 0) low = std::max(low, p.men[man.colour][man.kind][man.slot - 1] + 1);
    for (int s = low; s <= high; ++s) {
        if (occupied & squareBit[s]) continue;
        p.men[man.colour][man.kind][man.slot] = s;
        placeMen(p, men, i + 1, occupied | squareBit[s], visit);
    }
}

// What a side's numbers look like over the positions seen.
struct SideSurvey {
    const TablebaseDescriptor* table = nullptr;
    Material material;
    int side = 0;
    UINT64 entryCount = 0;
    UINT64 regionStart = 0;  // first number of the en-passant region
    bool enPassant = false;
    UINT64 largest = 0;
    UINT64 smallestEnPassant = ~UINT64(0), largestEnPassant = 0;
    std::uint64_t positions = 0, enPassantPositions = 0;
    int failures = 0;
};

SideSurvey startSurvey(int id, int side)
{
    SideSurvey s;
    s.table = &tablebaseDescriptors[id];
    s.material = tbtest::parseMaterial(s.table->signature);
    s.side = side;
    s.entryCount = UINT64(s.table->entryCount[side]);
    s.enPassant = s.material.count[0][1] > 0 && s.material.count[1][1] > 0;
    if (s.enPassant) {
        // The region is what the range holds beyond the plain numbering.
        const index_layout::Layout own = index_layout::makeLayout(s.table->signature, side);
        const index_layout::Layout l = own.mirroredMember ? index_layout::makeLayout(s.table->signature, 0) : own;
        s.regionStart = UINT64(pieceTotal(l.board, l.lead.count, l.lead.kinds) * l.digitProduct);
    }
    return s;
}

// Visits every legal position (with and without an en-passant right) of a
// placement: records its number and canonical key through record.
template <typename Record> void visitLegal(SideSurvey& s, const TablePosition& p, Bitboard occupied, Record& record)
{
    const Material& m = s.material;
    const int mover = s.side;
    if (attackedBy(p, m, mover, p.king[1 - mover], occupied)) return;
    std::int32_t white[16], black[16];
    tbtest::fillLists(p, m, white, black);
    const UINT64 index = s.table->indexFunction[mover](white, black, TB_NO_EP, 0);
    ++s.positions;
    if (index >= s.entryCount || (s.enPassant && index >= s.regionStart)) {
        if (++s.failures < 5) ADD_FAILURE() << s.table->signature << " side " << mover << " number " << index;
        return;
    }
    s.largest = std::max(s.largest, index);
    record(index, p);
    if (!s.enPassant) return;
    // Each pawn of the mover beside a pawn that may just have made its double step.
    for (int j = 0; j < m.count[mover][1]; ++j) {
        const int a = p.men[mover][1][j];
        if (rankOf(a) != (mover == WHITE ? 4 : 3)) continue;
        for (int df : {-1, 1}) {
            if (fileOf(a) + df < 0 || fileOf(a) + df > 7) continue;
            TablePosition q = p;
            q.ep = a + df + (mover == WHITE ? 8 : -8);
            if (!tbtest::isLegalEnPassant(q, m, mover)) continue;
            const UINT64 e = s.table->indexFunction[mover](white, black, q.ep, 0);
            ++s.enPassantPositions;
            if (e < s.regionStart || e >= s.entryCount) {
                if (++s.failures < 5) ADD_FAILURE() << s.table->signature << " side " << mover << " en passant " << e;
                continue;
            }
            s.largest = std::max(s.largest, e);
            s.smallestEnPassant = std::min(s.smallestEnPassant, e);
            s.largestEnPassant = std::max(s.largestEnPassant, e);
            record(e, q);
        }
    }
}

bool isLegalPlacement(const SideSurvey& s, const TablePosition& p, Bitboard occupied)
{
    return !attackedBy(p, s.material, s.side, p.king[1 - s.side], occupied);
}

// Both kings on a1-h8 or on a8-h1: their diagonal images are numbered apart.
bool kingsOnLongDiagonal(const TablePosition& p)
{
    auto onA1H8 = [](int s) { return fileOf(s) == rankOf(s); };
    auto onA8H1 = [](int s) { return fileOf(s) + rankOf(s) == 7; };
    return (onA1H8(p.king[0]) && onA1H8(p.king[1])) || (onA8H1(p.king[0]) && onA8H1(p.king[1]));
}

// The ids of the tables with three and four men, and with five.
std::vector<int> idsBetween(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

std::string tableName(const ::testing::TestParamInfo<int>& info) { return tablebaseDescriptors[info.param].signature; }

class SmallTableLegality : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { initializeOnceForTests<initializeBoardForTests, buildIndexTables>(); }
};

// Every position of the table with the mover's king where the numbering
// brings it (files a-d, or the a1-d1-d4 triangle without pawns), both sides
// to move; each position's number is also checked against one of its images,
// so every other king square is covered too. Sanitizer and debug builds take
// every seventh king pair only.
TEST_P(SmallTableLegality, LegalPositionsFillTheEntryCountWithoutFalseSharing)
{
    const int stride = perft::fastBuild ? 1 : 7;
    for (int side = 0; side < 2; ++side) {
        SideSurvey s = startSurvey(GetParam(), side);
        const Material& m = s.material;
        const std::vector<Man> men = menOf(m);
        std::vector<std::uint64_t> keys(size_t(s.entryCount), 0);  // canonical key + 1 per number
        auto record = [&](UINT64 index, const TablePosition& p) {
            const std::uint64_t key = tbtest::canonicalKey(p, m) + 1;
            std::uint64_t& slot = keys[size_t(index)];
            if (slot == 0) {
                slot = key;
            } else if (slot != key && ++s.failures < 5) {
                ADD_FAILURE() << s.table->signature << " side " << side << ": two different positions share " << index;
            }
        };
        int visited = 0;
        auto visit = [&](const TablePosition& p, Bitboard occupied) {
            visitLegal(s, p, occupied, record);
            // Every 16th placement also through a symmetric image.
            if ((++visited & 15) != 0 || !isLegalPlacement(s, p, occupied)) return;
            const int symmetry = 1 + (visited >> 4) % (m.pawns() ? 1 : 7);
            const TablePosition image = tbtest::mapped(p, m, [&](int q) { return tbtest::symmetric(q, symmetry); });
            if (!m.pawns() && symmetry >= 4 && kingsOnLongDiagonal(p)) return;
            if (tbtest::indexOf(*s.table, side, image, m) != tbtest::indexOf(*s.table, side, p, m) && ++s.failures < 5)
                ADD_FAILURE() << s.table->signature << " side " << side << " image " << symmetry;
        };
        int pairNumber = 0;
        for (int own = 0; own < 64; ++own) {
            if (m.pawns() ? fileOf(own) > 3 : IN_TRIANGLE[own] == 0) continue;
            for (int other = 0; other < 64; ++other) {
                if (own == other || pairNumber++ % stride != 0) continue;
                TablePosition p;
                p.king[side] = own;
                p.king[1 - side] = other;
                placeMen(p, men, 0, squareBit[own] | squareBit[other], visit);
            }
        }
        EXPECT_EQ(s.failures, 0);
        EXPECT_GT(s.positions, 0u);
        if (stride == 1) {
            EXPECT_EQ(s.largest + 1, s.entryCount) << s.table->signature << " side " << side;
        }
        if (s.enPassant && stride == 1) {
            // The region holds the numbers of positions with the capture right, behind all others.
            EXPECT_EQ(s.smallestEnPassant, s.regionStart) << s.table->signature;
            EXPECT_EQ(s.largestEnPassant + 1, s.entryCount) << s.table->signature;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeAndFourMen, SmallTableLegality, ::testing::ValuesIn(idsBetween(1, 35)), tableName);

TEST(TablebaseIndexLegality, KpkpEnPassantRegionIsWhereTheTableKeepsIt)
{
    initializeOnceForTests<initializeBoardForTests, buildIndexTables>();
    for (int side = 0; side < 2; ++side) {
        SideSurvey s = startSurvey(6, side);
        EXPECT_EQ(s.regionStart, 3838208u);
        EXPECT_EQ(s.entryCount, 3838208u + 1806 * 14);
        const std::vector<Man> men = menOf(s.material);
        auto record = [](UINT64, const TablePosition&) {};
        auto visit = [&](const TablePosition& p, Bitboard occupied) { visitLegal(s, p, occupied, record); };
        // Kings on squares of one pair only in slow builds.
        for (int wk = 0; wk < 64; ++wk)
            for (int bk = 0; bk < 64; ++bk) {
                if (wk == bk || (!perft::fastBuild && (wk + bk) % 5 != 0)) continue;
                TablePosition p;
                p.king[0] = wk;
                p.king[1] = bk;
                placeMen(p, men, 0, squareBit[wk] | squareBit[bk], visit);
            }
        EXPECT_EQ(s.failures, 0);
        EXPECT_GT(s.enPassantPositions, 0u);
        EXPECT_GE(s.smallestEnPassant, 3838208u);
        EXPECT_LT(s.largestEnPassant, 3863492u);
    }
}

class FiveMenLegality : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { initializeOnceForTests<initializeBoardForTests, buildIndexTables>(); }
};

// Per side: the king pairs that hold the largest numbers and a few random
// ones, each with every placement of the three men.
TEST_P(FiveMenLegality, SampledPositionsStayBelowTheEntryCountWithoutFalseSharing)
{
    if (!perft::fastBuild) GTEST_SKIP() << "five-men sampling runs in optimised builds only";
    std::mt19937 random{std::uint32_t(GetParam())};
    for (int side = 0; side < 2; ++side) {
        SideSurvey s = startSurvey(GetParam(), side);
        const Material& m = s.material;
        const std::vector<Man> men = menOf(m);
        std::vector<std::pair<UINT64, std::uint64_t>> seen;
        auto record = [&](UINT64 index, const TablePosition& p) {
            seen.push_back({index, tbtest::canonicalKey(p, m)});
        };
        auto visit = [&](const TablePosition& p, Bitboard occupied) { visitLegal(s, p, occupied, record); };

        // Mover's king first: the last pairs of the board, plain and rank-flipped,
        // then random pairs until the side has seen enough legal positions
        // (fewer in the 32-bit build, which pays for 64-bit square sets).
        std::vector<std::pair<int, int>> pairs;
        if (m.pawns()) {
            pairs = {{D8, H8}, {D1, H1}};
        } else {
            pairs = {{D4, H8}};
        }
        const std::uint64_t enough = sizeof(void*) == 8 ? 1000000 : 300000;
        for (size_t i = 0; i < 64 && (i < pairs.size() || s.positions < enough); ++i) {
            while (i >= pairs.size()) {
                const int k1 = int(random() % 64), k2 = int(random() % 64);
                if (squareDistance[k1][k2] > 1) pairs.push_back({k1, k2});
            }
            const auto [own, other] = pairs[i];
            TablePosition p;
            p.king[side] = own;
            p.king[1 - side] = other;
            placeMen(p, men, 0, squareBit[own] | squareBit[other], visit);
        }
        EXPECT_EQ(s.failures, 0);
        EXPECT_EQ(s.largest + 1, s.entryCount) << s.table->signature << " side " << side;
        std::sort(seen.begin(), seen.end());
        int shared = 0;
        for (size_t i = 1; i < seen.size(); ++i)
            if (seen[i].first == seen[i - 1].first && seen[i].second != seen[i - 1].second) ++shared;
        EXPECT_EQ(shared, 0) << s.table->signature << " side " << side << ": different positions share numbers";
    }
}

INSTANTIATE_TEST_SUITE_P(FiveMen, FiveMenLegality, ::testing::ValuesIn(idsBetween(36, 145)), tableName);

}  // namespace
