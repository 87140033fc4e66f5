#ifndef CORVINA_SEARCH_PRUNING_H
#define CORVINA_SEARCH_PRUNING_H

// The decisions the main search takes at fixed points of a node: razoring,
// the null move guard, history pruning, extensions and late-move reductions.
#include "corvina.h"

// Razoring applies with up to this many plies left, far below alpha by the
// margin of the plies left.
constexpr int RAZOR_MAX_PLIES = 3;
constexpr int razorMargin[RAZOR_MAX_PLIES + 1] = {0, 200, 225, 250};

// Reductions in half-plies by [plies][moves searched], each index capped at
// the last row or column.
constexpr int REDUCTION_TABLE_SIZE = 64;
extern int reductionTablePv[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];
extern int reductionTable[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];
void initializeReductionTables();

// The null move needs this many target squares of the side's unpinned pieces.
constexpr int NULL_MOVE_MIN_MOBILITY = 6;
// Target squares of the side's unpinned pieces (stops counting at
// NULL_MOVE_MIN_MOBILITY).
int countSafeMobility(const Position* position, Color side);
// The move parries the threat found by the null-move search.
bool defendsAgainstThreat(Move move, Move threat, Position* position);
// The move, not yet made, checks the enemy king: directly, by uncovering a
// slider, by the castling rook, by a promotion or by an en-passant capture.
bool moveGivesCheck(const Position* position, Move move);

#endif
