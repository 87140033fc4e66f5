#ifndef CORVINA_BOARD_MAKE_MOVE_H
#define CORVINA_BOARD_MAKE_MOVE_H

// Making and unmaking moves on a search thread's position, with every
// redundant field of the record kept by differences.
#include "corvina.h"

// Stores the node fields of the position in plyRecords[ply]; once per node
// before its first makeMove.
void saveUndo(SearchThread* t);

// Make a pseudo-legal move (or a null move, from = to) of the side to move.
// Returns 1 for a castling whose king starts on or passes over an attacked
// square (the move is made all the same), else 0.
int makeMove(SearchThread* t, Move m);
int makeMoveWhite(SearchThread* t, Move m);
int makeMoveBlack(SearchThread* t, Move m);

// saveUndo followed by makeMove.
int playMove(SearchThread* t, Move m);

// Takes back the move or null move made at ply - 1.
void unmakeMove(SearchThread* t);

#endif
