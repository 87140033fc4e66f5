#ifndef CORVINA_SEARCH_EVALUATION_MATERIAL_H
#define CORVINA_SEARCH_EVALUATION_MATERIAL_H

// Material signatures, the endgame scaling table, the special endgames, the
// material imbalance and the mop-up of a lone king.
#include <cstdint>

#include "corvina.h"

// Per-side signature bits.
constexpr int SIGNATURE_QUEEN = 1;
constexpr int SIGNATURE_ROOK_SHIFT = 1;    // 2 bits
constexpr int SIGNATURE_LIGHT_BISHOP = 8;
constexpr int SIGNATURE_DARK_BISHOP = 16;
constexpr int SIGNATURE_KNIGHT_SHIFT = 5;  // 2 bits
constexpr int SIGNATURE_PAWN_SHIFT = 7;    // 2 bits
constexpr int MATERIAL_TABLE_SIZE = 262144;

struct MaterialEntry {
    std::uint8_t scale[2];       // [side ahead]: 0..16
    std::int32_t specialId[2];   // [side]: special endgame id, 0 none
};

extern MaterialEntry materialTable[MATERIAL_TABLE_SIZE];

int colorSignature(const Position* pos, Color c);
int materialSignature(const Position* pos);
void buildMaterialTable();

// Table-building steps, exposed for tests: own and other are per-side signatures.
bool canWin(int own, int other, int* specialId);
void tradeDownMaterial(int* own, int* other);
int scaleWithPawns(int own, int other);
int scaleWithoutPawns(int own, int other);

int scaleFactor(const Position* pos, Color ahead);
int specialEndgameScale(const Position* pos, int specialId, Color strong);
PackedScore materialImbalance(const Position* pos);

inline int phaseWeightOfColor(const Position* pos, Color c)
{
    const std::uint32_t counts = pos->materialCounts >> (16 * c);
    const int queens = int(counts & 0xF), rooks = int((counts >> 4) & 0xF);
    return pos->pieceCount[c] - pos->pawnCount[c] - 1 + rooks + 3 * queens;
}

bool needsMopUp(const Position* pos, Color c);
int mopUpValue(const Position* pos, Color weak);

#endif
