#ifndef CORVINA_TABLEBASE_INDEX_LAYOUT_H
#define CORVINA_TABLEBASE_INDEX_LAYOUT_H

// How a material signature is numbered, worked out from its text alone:
// the leading enumerator, the other side's digits with their ranges and
// order, and the en-passant region. Constant for each table side; the index
// functions evaluate it at compile time, range checks at run time.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "tablebase/index_enumerators.h"
#include "tablebase/index_tables.h"

// A material signature as a template argument: "k", White's men, "k",
// Black's men, each side in the order q r b n p.
struct SignatureName {
    char text[8];
    constexpr SignatureName(const char* s) : text{}
    {
        for (int i = 0; i < 7 && s[i] != '\0'; ++i) text[i] = s[i];
    }
};

namespace index_layout {

// Kinds as the enumerators number them; a pawn is kind 1.
constexpr int kindOfLetter(char c)
{
    return c == 'q'   ? PLACE_QUEEN
           : c == 'r' ? PLACE_ROOK
           : c == 'b' ? PLACE_BISHOP
           : c == 'n' ? PLACE_KNIGHT
                      : PLACE_PAWN;
}
// First PieceSquares slot of a kind's group.
constexpr int slotOfKind(int kind) { return 3 * (kind - 1); }

constexpr std::int64_t choose(std::int64_t n, int k)
{
    std::int64_t r = 1;
    for (int i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
    return r;
}

// Runs f(0) .. f(N - 1) with each index a compile-time constant, so that
// the layout's lists unfold into straight-line code.
template <int N, typename F> inline void unrolled(F&& f)
{
    [&]<int... I>(std::integer_sequence<int, I...>) { (f(std::integral_constant<int, I>{}), ...); }
    (std::make_integer_sequence<int, N>{});
}

// One man: colour, kind and place within its group.
struct ManRef {
    int colour = 0;
    int kind = 0;
    int index = 0;
};

// One group of like men: its kind, size and colour.
struct Group {
    int kind = 0;
    int count = 0;
    int colour = 0;
};

// Everything about a signature's numbering that does not depend on the squares.
struct Layout {
    int men[2] = {0, 0};
    int count[2][6] = {};  // [colour][kind], kind 1..5
    bool pawns = false;
    bool enPassant = false;       // a pawn on each side
    bool mirroredMember = false;  // black member of a symmetric table with pawns
    int board = 462;
    int mover = 0;

    // Every man of both sides.
    int allCount = 0;
    ManRef all[8];

    // The leading number: an enumerator of these men, or the pair alone.
    // A bare black king leads with White's pawns as free pawns, flipped.
    KindGroup lead{0, {0, 0, 0}};
    ManRef leadMen[3];
    bool leadFlipped = false;
    // Placed for every piece digit besides the kings: the mover's men and
    // the other side's pawns.
    int basePlacedCount = 0;
    ManRef basePlaced[6];

    // The other side's digits, most significant first, and the order in
    // which their piece groups are placed.
    int digitCount = 0;
    Group digit[4];
    int placeOrder[4] = {0, 0, 0, 0};
    std::int64_t digitRange[4] = {1, 1, 1, 1};
    std::int64_t digitProduct = 1;

    // The en-passant region: the mover's pieces lead, the other side's piece
    // groups give the digits.
    KindGroup epLead{0, {0, 0, 0}};
    int epDigitCount = 0;
    Group epDigit[4];
    int epPlaceOrder[4] = {0, 0, 0, 0};
    std::int64_t epDigitRange[4] = {1, 1, 1, 1};
    std::int64_t epDigitProduct = 1;
    std::int64_t epInnerRange = 14;  // 14 capture codes times the other pawns' digits
};

constexpr Layout makeLayout(const char* signature, int side)
{
    Layout l;
    int colour = -1;
    for (int i = 0; signature[i] != '\0' && i < 8; ++i) {
        if (signature[i] == 'k') {
            ++colour;
            continue;
        }
        if (colour < 0 || colour > 1) continue;
        ++l.count[colour][kindOfLetter(signature[i])];
        ++l.men[colour];
    }
    const int other = 1 - side;
    l.mover = side;
    l.pawns = l.count[0][PLACE_PAWN] + l.count[1][PLACE_PAWN] > 0;
    l.enPassant = l.count[0][PLACE_PAWN] > 0 && l.count[1][PLACE_PAWN] > 0;
    l.board = l.pawns ? 1806 : 462;
    bool sameHalves = true;
    for (int k = 1; k <= 5; ++k) sameHalves = sameHalves && l.count[0][k] == l.count[1][k];
    l.mirroredMember = side == 1 && l.pawns && sameHalves && l.men[0] == 2;

    for (int c = 0; c < 2; ++c)
        for (int k = 1; k <= 5; ++k)
            for (int j = 0; j < l.count[c][k]; ++j) l.all[l.allCount++] = ManRef{c, k, j};

    // Who leads.
    bool otherPawnsLead = false;
    if (l.men[side] > 0) {
        for (int k = 5; k >= 1; --k)
            for (int j = 0; j < l.count[side][k]; ++j) {
                l.leadMen[l.lead.count] = ManRef{side, k, j};
                l.lead.kinds[l.lead.count++] = k;
            }
        l.leadFlipped = side == 1 && l.count[side][PLACE_PAWN] > 0;
    } else if (l.pawns) {
        // Black to move with a bare king: White's pawns as free pawns.
        otherPawnsLead = true;
        for (int j = 0; j < l.count[0][PLACE_PAWN]; ++j) {
            l.leadMen[l.lead.count] = ManRef{0, PLACE_PAWN, j};
            l.lead.kinds[l.lead.count++] = PLACE_PAWN_FREE;
        }
        l.leadFlipped = true;
    }
    for (int k = 1; k <= 5; ++k)
        for (int j = 0; j < l.count[side][k]; ++j) l.basePlaced[l.basePlacedCount++] = ManRef{side, k, j};
    for (int j = 0; j < l.count[other][PLACE_PAWN]; ++j)
        l.basePlaced[l.basePlacedCount++] = ManRef{other, PLACE_PAWN, j};

    // The other side's groups in significance order.
    const bool pawnsFirst = l.pawns && l.men[0] == 2 && l.men[1] == 2;
    for (int i = 0; i < 5; ++i) {
        const int k = pawnsFirst ? 1 + i : 5 - i;
        if (l.count[other][k] == 0) continue;
        if (k == PLACE_PAWN && otherPawnsLead) continue;
        l.digit[l.digitCount++] = Group{k, l.count[other][k], other};
    }
    for (int i = 0; i < l.digitCount; ++i) l.placeOrder[i] = i;
    // Pawnless, one single piece and one pair: the single piece is placed first.
    if (!l.pawns && l.digitCount == 2 && l.digit[0].count + l.digit[1].count == 3 && l.digit[0].count == 2) {
        l.placeOrder[0] = 1;
        l.placeOrder[1] = 0;
    }
    int placed = 2 + l.men[side] + l.count[other][PLACE_PAWN];
    for (int i = 0; i < l.digitCount; ++i) {
        const Group& g = l.digit[l.placeOrder[i]];
        if (g.kind == PLACE_PAWN) {
            l.digitRange[l.placeOrder[i]] = choose(48 - l.count[side][PLACE_PAWN], g.count);
        } else {
            l.digitRange[l.placeOrder[i]] = choose(64 - placed, g.count);
            placed += g.count;
        }
    }
    for (int i = 0; i < l.digitCount; ++i) l.digitProduct *= l.digitRange[i];

    // The en-passant region.
    if (l.enPassant) {
        for (int k = 5; k >= 2; --k)
            for (int j = 0; j < l.count[side][k]; ++j) l.epLead.kinds[l.epLead.count++] = k;
        for (int i = 0; i < l.digitCount; ++i) {
            if (l.digit[i].kind != PLACE_PAWN) l.epDigit[l.epDigitCount++] = l.digit[i];
        }
        for (int i = 0; i < l.epDigitCount; ++i) l.epPlaceOrder[i] = i;
        int epPlaced = 2 + l.count[0][PLACE_PAWN] + l.count[1][PLACE_PAWN] + l.epLead.count + 2;
        for (int i = 0; i < l.epDigitCount; ++i) {
            l.epDigitRange[i] = choose(64 - epPlaced, l.epDigit[i].count);
            epPlaced += l.epDigit[i].count;
        }
        for (int i = 0; i < l.epDigitCount; ++i) l.epDigitProduct *= l.epDigitRange[i];
        const int moverOthers = l.count[side][PLACE_PAWN] - 1;
        const int otherOthers = l.count[other][PLACE_PAWN] - 1;
        l.epInnerRange = 14 * choose(44, moverOthers) * choose(44 - moverOthers, otherOthers);
    }
    return l;
}

// Squares below s among a list.
inline int countBelow(int s, const int* squares, int n)
{
    int below = 0;
    for (int i = 0; i < n; ++i) below += squares[i] < s ? 1 : 0;
    return below;
}

// Combination value of a group's values (any order).
inline std::uint32_t groupValue(const int* values, int n)
{
    if (n == 1) return std::uint32_t(values[0]);
    if (n == 2) return combinationValue(std::uint32_t(values[0]), std::uint32_t(values[1]));
    return combinationValue(std::uint32_t(values[0]), std::uint32_t(values[1]), std::uint32_t(values[2]));
}

}  // namespace index_layout

#endif
