#ifndef CORVINA_SEARCH_EVALUATION_MATERIAL_H
#define CORVINA_SEARCH_EVALUATION_MATERIAL_H

// Material signatures, the endgame scaling table, the special endgames, the
// material imbalance and the mop-up of a lone king.
#include <cstdint>

#include "board/position.h"
#include "corvina.h"

// Per-side signature bits.
constexpr int SIGNATURE_QUEEN = 1;
constexpr int SIGNATURE_ROOK_SHIFT = 1;  // 2 bits
constexpr int SIGNATURE_LIGHT_BISHOP = 8;
constexpr int SIGNATURE_DARK_BISHOP = 16;
constexpr int SIGNATURE_KNIGHT_SHIFT = 5;  // 2 bits
constexpr int SIGNATURE_PAWN_SHIFT = 7;    // 2 bits
constexpr int MATERIAL_TABLE_SIZE = 262144;

// The scale of a side that is not held back by its material.
constexpr int FULL_SCALE = 16;

// Endgames whose scale needs a look at the board, by what the side has (the
// opponent's material in brackets where it matters).
enum SpecialEndgame : std::int32_t {
    NO_SPECIAL_ENDGAME = 0,
    PAWNS_ONLY = 1,                   // pawns and no piece: rook pawns held by the defending king
    TWO_KNIGHTS_AGAINST_PAWNS = 2,    // two knights (only pawns): blockade of the defending pawns
    BISHOP_AND_PAWNS = 3,             // one bishop and pawns: wrong rook pawn, opposite bishops
    ROOK_PAWN_AGAINST_BISHOP = 4,     // rook and pawn (a bishop): no rule
    ROOK_PAWN_AGAINST_ROOK = 5,       // rook and pawn (a rook)
    ROOK_TWO_PAWNS_AGAINST_ROOK = 6,  // rook and two pawns (a rook)
    QUEEN_PAWN_AGAINST_QUEEN = 7,     // queen and pawn (a queen)
    QUEEN_TWO_PAWNS_AGAINST_QUEEN = 8,
};

struct MaterialEntry {
    std::uint8_t scale[2];        // [side ahead]: 0..FULL_SCALE
    SpecialEndgame specialId[2];  // [side]
};

int colorSignature(const Position* pos, Color c);
int materialSignature(const Position* pos);
void buildMaterialTable();
// The material table's entry for the position's men.
const MaterialEntry& materialEntry(const Position* pos);

// Table-building steps, exposed for tests: own and other are per-side signatures.
bool canWin(int own, int other, SpecialEndgame* specialId);
void tradeDownMaterial(int* own, int* other);
int scaleWithPawns(int own, int other);
int scaleWithoutPawns(int own, int other);

int scaleFactor(const Position* pos, Color ahead);
int specialEndgameScale(const Position* pos, SpecialEndgame specialId, Color strong);
PackedScore materialImbalance(const Position* pos);

inline int phaseWeightOfColor(const Position* pos, Color c)
{
    const std::uint32_t counts = pos->materialCounts >> (16 * c);
    const int queens = int(counts & 0xF), rooks = int((counts >> 4) & 0xF);
    return countNonPawnPieces(pos, c) - 1 + rooks + 3 * queens;
}

bool needsMopUp(const Position* pos, Color c);
int mopUpValue(const Position* pos, Color weak);

#endif
