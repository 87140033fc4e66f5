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

// Start loading the slots of a key: the evaluation-cache slot alone (for
// quiescence nodes, which never read the table), or that and the
// transposition-table slot. (Always inlined: on its own a function of
// prefetches alone counts as pure and its calls are dropped.)
[[gnu::always_inline]] inline void prefetchEvaluationSlot(const SearchThread* t, UINT64 key)
{
    if (t->evaluationCache != nullptr)
        __builtin_prefetch(&t->evaluationCache->entries[key & (EVALUATION_CACHE_SIZE - 1)]);
}

[[gnu::always_inline]] inline void prefetchKeySlots(const SearchThread* t, UINT64 key)
{
    const TranspositionTable* table = t->transpositionTable;
    if (table != nullptr && table->entries != nullptr) __builtin_prefetch(table->entries + (key & table->indexMask));
    prefetchEvaluationSlot(t, key);
}

// The key the move leads to, worked out from the moving piece and the victim
// alone: exact but for promotions, en-passant captures, double steps that
// leave an en-passant square and moves that change the castling rights.
inline UINT64 keyAfterMove(const Position& pos, Move m)
{
    const Square from = getFrom(m), to = getTo(m);
    const Piece piece = pos.board[from], victim = pos.board[to];
    UINT64 key = ~pos.hashValue ^ zobristKeys[piece][from] ^ zobristKeys[piece][to];
    if (victim != NO_PIECE) key ^= zobristKeys[victim][to];
    if (pos.enPassantSquare != NO_SQUARE) key ^= zobristKeys[0][pos.enPassantSquare];
    return key;
}

// Starts loading the slots of the position the move leads to before the move
// is made (a wrong key now and then only costs a wasted load); makeMove loads
// the exact slots again.
[[gnu::always_inline]] inline void prefetchAfterMove(const SearchThread* t, Move m)
{
    prefetchKeySlots(t, keyAfterMove(t->position, m));
}

// saveUndo followed by makeMove.
int playMove(SearchThread* t, Move m);

// Takes back the move or null move made at ply - 1.
void unmakeMove(SearchThread* t);

#endif
