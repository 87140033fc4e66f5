#ifndef CORVINA_BOARD_MOVE_PICKER_H
#define CORVINA_BOARD_MOVE_PICKER_H

// The staged move picker of a search node (the record is in corvina.h).
#include "corvina.h"

constexpr int STAGE_PROGRAM_SIZE = 20;
constexpr int STAGE_PROGRAM_COUNT = 5;
// Programs: search, evasions, quiescence with checks, quiescence, captures and checks.
enum StageProgramIndex : int {
    PROGRAM_SEARCH = 0,
    PROGRAM_EVASIONS = 1,
    PROGRAM_QUIESCENCE_CHECKS = 2,
    PROGRAM_QUIESCENCE = 3,
    PROGRAM_CAPTURES_CHECKS = 4
};
// Filled by initializeMovegeneration.
extern int stageProgram[STAGE_PROGRAM_SIZE];
extern int stageProgramStart[STAGE_PROGRAM_COUNT];

void initSearchPicker(MovePicker* picker, Position* position, PlyRecord* plyRecord, HistoryTable* historyTable,
                      Move hashMove, bool inCheck);
void initQuiescencePicker(MovePicker* picker, Position* position, PlyRecord* plyRecord, HistoryTable* historyTable,
                          int depth, bool inCheck);
void initMatePicker(MovePicker* picker, Position* position, HistoryTable* historyTable);
// A plain list, filled and read by index; nextMove is never called on it.
void initMoveList(MovePicker* picker, Position* position);

// The next move of the node, NO_MOVE when the program is done.
Move nextMove(MovePicker* picker);

bool containsMove(const MovePicker* picker, Move move);
void removeMove(MovePicker* picker, Move move);
// Appends a move to a plain list (dropped when the list is full).
void appendMoveToList(MovePicker* picker, Move move);
int compareMoveScores(Move a, Move b);
// Stable sort of the first count entries of moves, highest score first.
void sortMoves(MovePicker* picker);

#endif
