/*
 * Finds the first field in which two positions differ, and uses this to test the incrementally
 * kept fields and the undoing of moves. In the CORVINA_DEBUG configuration a copy of the position
 * is stored at the current ply before a move, the new position is compared with its own
 * recalculation after it, and the restored one with the copy after the unmake. A mismatch names
 * the field and aborts the program. In other configurations the three hooks do nothing.
 */
#include "board/position_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/assertions.h"
#include "board/position.h"

// The board is compared first, so a misplaced man is reported as such and not as one of the
// bitboards, counts or hashes that it upsets as well.
const char* firstPositionDifference(const Position& a, const Position& b)
{
    if (std::memcmp(a.board, b.board, sizeof a.board) != 0) return "board";
    if (a.activeColor != b.activeColor) return "activeColor";
    if (a.castlingRights != b.castlingRights) return "castlingRights";
    if (a.enPassantSquare != b.enPassantSquare) return "enPassantSquare";
    if (a.moveNumber != b.moveNumber) return "moveNumber";
    if (a.halfMoveClock != b.halfMoveClock) return "halfMoveClock";
    if (a.allPieces != b.allPieces) return "allPieces";
    if (a.colorPieces[0] != b.colorPieces[0] || a.colorPieces[1] != b.colorPieces[1]) return "colorPieces";
    for (int i = 0; i < 16; ++i)
        if (a.pieceBitboards[i] != b.pieceBitboards[i]) return "pieceBitboards";
    if (a.kingSquare[0] != b.kingSquare[0] || a.kingSquare[1] != b.kingSquare[1]) return "kingSquare";
    if (a.pieceCount[0] != b.pieceCount[0] || a.pieceCount[1] != b.pieceCount[1]) return "pieceCount";
    if (a.pawnCount[0] != b.pawnCount[0] || a.pawnCount[1] != b.pawnCount[1]) return "pawnCount";
    if (a.materialCounts != b.materialCounts) return "materialCounts";
    if (a.phaseWeight != b.phaseWeight) return "phaseWeight";
    if (a.gamePhase != b.gamePhase) return "gamePhase";
    if (a.pstScore != b.pstScore) return "pstScore";
    if (a.hashValue != b.hashValue) return "hashValue";
    if (a.pawnHashValue != b.pawnHashValue) return "pawnHashValue";
    return nullptr;
}

// Recalculates a copy, so pos itself stays untouched. As recalculatePosition also drops
// unsupported castling rights and en-passant squares, a record still holding one is reported too.
const char* findPositionInconsistency(const Position& pos)
{
    Position full = pos;
    recalculatePosition(&full);
    return firstPositionDifference(pos, full);
}

#ifdef CORVINA_DEBUG
[[noreturn]] void reportFailedAssertion(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

namespace {

// Positions before the moves of the calling thread's search path. A thread
// may drive several search records one after the other, so each entry names
// the record it belongs to. Only a move of the side to move, made on a
// consistent position, is checked: the self-tests also make moves of the
// other side, which the record is not built to add up.
struct RememberedPosition {
    const SearchThread* owner;
    bool checked;
    Position position;
};
// One entry per ply, overwritten by the next move made at that ply, so a copy holds from a move to
// its own unmake.
thread_local RememberedPosition rememberedPositions[PV_MAX];

[[noreturn]] void reportBadPosition(const char* what, const char* field)
{
    std::fprintf(stderr, "position check failed %s: field %s\n", what, field);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void rememberPositionBeforeMove(const SearchThread* t, Move m)
{
    CORVINA_ASSERT(t->ply >= 0 && t->ply < PV_MAX);
    const Position& pos = t->position;
    // A move with equal from and to squares moves no man, so it counts as the side's own without a
    // look at the board.
    const bool ownMove = getFrom(m) == getTo(m) || pieceColor(pos.board[getFrom(m)]) == pos.activeColor;
    // A position that is already inconsistent is stored as unchecked, so the move made from it is
    // not blamed for an older error.
    rememberedPositions[t->ply] = {t, ownMove && findPositionInconsistency(pos) == nullptr, pos};
}

void checkPositionAfterMove(const SearchThread* t)
{
    // The ply has already gone up when this runs, so the entry written before the move is one
    // below.
    const RememberedPosition& before = rememberedPositions[t->ply - 1];
    if (before.owner != t || !before.checked) return;
    if (const char* field = findPositionInconsistency(t->position)) reportBadPosition("after a move", field);
}

void checkPositionAfterUnmake(const SearchThread* t)
{
    // Here the ply must be back at its value before the move, hence no offset.
    const RememberedPosition& before = rememberedPositions[t->ply];
    if (before.owner != t || !before.checked) return;
    // Compares with the stored copy and not with a recalculation, so the move counters, which a
    // recalculation leaves as they are, are covered as well.
    if (const char* field = firstPositionDifference(t->position, before.position))
        reportBadPosition("restoring the position before the move", field);
}
#else
void rememberPositionBeforeMove(const SearchThread*, Move) {}
void checkPositionAfterMove(const SearchThread*) {}
void checkPositionAfterUnmake(const SearchThread*) {}
#endif
