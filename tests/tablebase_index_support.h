// Positions for the tablebase index tests: men by colour and kind, the
// lists the index functions read, the board symmetries and a legality test
// on the engine's own attack tables.
#ifndef CORVINA_TESTS_TABLEBASE_INDEX_SUPPORT_H
#define CORVINA_TESTS_TABLEBASE_INDEX_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/bitboard.h"
#include "corvina.h"
#include "tablebase/descriptor.h"
#include "tablebase/index_interface.h"
#include "tablebase/index_tables.h"
#include "tools/support/test_startup.h"

namespace tbtest {

// Kinds 1..5: pawn, knight, bishop, rook, queen (the lists' slot order).
constexpr int PAWN_KIND = 1;
constexpr Piece PIECE_OF_KIND[6] = {NO_PIECE, WHITE_PAWN, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN};

struct Material {
    int count[2][6] = {};
    int men[2] = {0, 0};
    bool pawns() const { return count[0][PAWN_KIND] + count[1][PAWN_KIND] > 0; }
};

inline int kindOfLetter(char c)
{
    switch (c) {
    case 'q': return 5;
    case 'r': return 4;
    case 'b': return 3;
    case 'n': return 2;
    default: return 1;
    }
}

inline Material parseMaterial(const char* signature)
{
    Material m;
    int colour = -1;
    for (const char* p = signature; *p; ++p) {
        if (*p == 'k') {
            ++colour;
            continue;
        }
        ++m.count[colour][kindOfLetter(*p)];
        ++m.men[colour];
    }
    return m;
}

inline const TablebaseDescriptor& tableOf(const char* signature)
{
    for (int id = 1; id <= TABLEBASE_COUNT; ++id)
        if (std::strcmp(tablebaseDescriptors[id].signature, signature) == 0) return tablebaseDescriptors[id];
    return tablebaseDescriptors[0];
}

struct TablePosition {
    int king[2] = {0, 0};
    int men[2][6][3] = {};
    int ep = TB_NO_EP;
};

// The lists as the probe fills them; unnamed slots get the filler value.
inline void fillLists(const TablePosition& p, const Material& m, std::int32_t white[16], std::int32_t black[16],
                      int filler = 0)
{
    std::int32_t* lists[2] = {white, black};
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 16; ++i) lists[c][i] = filler;
        lists[c][PIECE_SLOT_KING] = p.king[c];
        for (int k = 1; k <= 5; ++k)
            for (int j = 0; j < m.count[c][k]; ++j) lists[c][3 * (k - 1) + j] = p.men[c][k][j];
    }
}

inline UINT64 indexOf(const TablebaseDescriptor& t, int side, const TablePosition& p, const Material& m, int invert = 0)
{
    std::int32_t white[16], black[16];
    fillLists(p, m, white, black);
    return t.indexFunction[side](white, black, p.ep, invert);
}

// Every square through one map (TB_NO_EP stays).
template <typename Map> TablePosition mapped(const TablePosition& p, const Material& m, Map map)
{
    TablePosition q = p;
    for (int c = 0; c < 2; ++c) {
        q.king[c] = map(p.king[c]);
        for (int k = 1; k <= 5; ++k)
            for (int j = 0; j < m.count[c][k]; ++j) q.men[c][k][j] = map(p.men[c][k][j]);
    }
    if (p.ep != TB_NO_EP) q.ep = map(p.ep);
    return q;
}

// The eight symmetries of the board: bit 0 mirrors the files, bit 1 the
// ranks, bit 2 reflects in the a1-h8 diagonal (applied last).
inline int symmetric(int s, int symmetry)
{
    if (symmetry & 1) s ^= 7;
    if (symmetry & 2) s ^= 56;
    if (symmetry & 4) s = (s & 7) * 8 + (s >> 3);
    return s;
}

// The images of every square under the eight symmetries.
struct SymmetryMaps {
    int square[8][64];
    SymmetryMaps()
    {
        for (int symmetry = 0; symmetry < 8; ++symmetry)
            for (int s = 0; s < 64; ++s) square[symmetry][s] = symmetric(s, symmetry);
    }
};
inline const SymmetryMaps symmetryMaps;

// Squares through a map, packed in a fixed order with each group sorted:
// equal for equal positions.
inline std::uint64_t packedKey(const TablePosition& p, const Material& m, const int* map)
{
    std::uint64_t key = std::uint64_t(p.ep == TB_NO_EP ? 64 : map[p.ep]);
    for (int c = 0; c < 2; ++c) {
        key = key * 64 + std::uint64_t(map[p.king[c]]);
        for (int k = 1; k <= 5; ++k) {
            const int n = m.count[c][k];
            if (n == 0) continue;
            int a = map[p.men[c][k][0]];
            int b = n > 1 ? map[p.men[c][k][1]] : 0;
            int d = n > 2 ? map[p.men[c][k][2]] : 0;
            if (n > 1 && b < a) std::swap(a, b);
            if (n > 2) {
                if (d < b) std::swap(b, d);
                if (b < a) std::swap(a, b);
            }
            key = key * 64 + std::uint64_t(a);
            if (n > 1) key = key * 64 + std::uint64_t(b);
            if (n > 2) key = key * 64 + std::uint64_t(d);
        }
    }
    return key;
}

inline std::uint64_t packedKey(const TablePosition& p, const Material& m)
{
    return packedKey(p, m, symmetryMaps.square[0]);
}

// The smallest key among the position's images under the table's symmetries
// (all eight without pawns, the left-right mirror with pawns).
inline std::uint64_t canonicalKey(const TablePosition& p, const Material& m)
{
    std::uint64_t best = ~std::uint64_t(0);
    const int images = m.pawns() ? 2 : 8;
    for (int symmetry = 0; symmetry < images; ++symmetry)
        best = std::min(best, packedKey(p, m, symmetryMaps.square[symmetry]));
    return best;
}

// The position as a board record with its square sets only.
inline Position boardOf(const TablePosition& p, const Material& m)
{
    Position pos{};
    for (int c = 0; c < 2; ++c) {
        pos.pieceBitboards[WHITE_KING + c] |= squareBit[p.king[c]];
        for (int k = 1; k <= 5; ++k)
            for (int j = 0; j < m.count[c][k]; ++j)
                pos.pieceBitboards[PIECE_OF_KIND[k] + c] |= squareBit[p.men[c][k][j]];
    }
    for (int code = 4; code < 16; ++code) {
        pos.colorPieces[code & 1] |= pos.pieceBitboards[code];
        pos.allPieces |= pos.pieceBitboards[code];
    }
    return pos;
}

// Legal for the table with mover to move: men on distinct squares, pawns off
// the first and last ranks, the side not to move not in check.
inline bool isLegal(const TablePosition& p, const Material& m, int mover)
{
    int total = 2;
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < m.count[c][PAWN_KIND]; ++j) {
            const int s = p.men[c][PAWN_KIND][j];
            if (s < 8 || s > 55) return false;
        }
        total += m.men[c];
    }
    const Position pos = boardOf(p, m);
    if (countSquares(pos.allPieces) != total) return false;
    return getAttackers(&pos, p.king[1 - mover], mover, pos.allPieces) == 0;
}

// Legal with an en-passant right on p.ep: the captured pawn stands in front
// of the target, the target and the square behind it are empty, a pawn of
// the mover attacks the target.
inline bool isLegalEnPassant(const TablePosition& p, const Material& m, int mover)
{
    if (p.ep == TB_NO_EP || !isLegal(p, m, mover)) return false;
    const int t = p.ep;
    if (rankOf(t) != (mover == WHITE ? 5 : 2)) return false;
    const int captured = mover == WHITE ? t - 8 : t + 8;
    const int origin = mover == WHITE ? t + 8 : t - 8;
    const Position pos = boardOf(p, m);
    if (isSquareSet(pos.allPieces, t) || isSquareSet(pos.allPieces, origin)) return false;
    if (!isSquareSet(pos.pieceBitboards[WHITE_PAWN + (1 - mover)], captured)) return false;
    return (pieceAttacks[WHITE_PAWN + (1 - mover)][t] & pos.pieceBitboards[WHITE_PAWN + mover]) != 0;
}

}  // namespace tbtest

#endif
