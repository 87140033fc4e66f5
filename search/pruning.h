#ifndef CORVINA_SEARCH_PRUNING_H
#define CORVINA_SEARCH_PRUNING_H

// The decisions the main search takes at fixed points of a node: razoring,
// the null move guard, history pruning, extensions and late-move reductions.
#include "corvina.h"

constexpr int razorMargin[4] = {0, 200, 225, 250};

// Reductions in half-plies by [min(plies, 63)][min(moves searched, 63)].
extern int reductionTablePv[64][64];
extern int reductionTable[64][64];
void initializeReductionTables();

// Target squares of the side's unpinned pieces (stops counting at 6).
int countSafeMobility(const Position* position, Color side);
// The move parries the threat found by the null-move search.
bool defendsAgainstThreat(Move move, Move threat, Position* position);
// The move, not yet made, checks the enemy king: directly, by uncovering a
// slider, by the castling rook, by a promotion or by an en-passant capture.
bool moveGivesCheck(const Position* position, Move move);

#endif
