/*
 * Decides whether moves and positions obey the rules, and collects the legal moves of a thread's
 * position. A move is first matched against the target set of its piece, then played on a scratch
 * thread to see whether the mover's king is attacked. generateLegalMoves passes each move from the
 * picker through that test and sorts the survivors. The position under test is never modified.
 */
#include "board/legality.h"

#include "board/bitboard.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_picker.h"

bool isPseudoLegal(const Position& pos, Move move)
{
    const Square from = getFrom(move), to = getTo(move);
    const int promotion = getPromotion(move);
    const Piece piece = pos.board[from];
    const Color c = pos.activeColor;
    if (piece == NO_PIECE || pieceColor(piece) != c) return false;

    Bitboard targets;
    if (pieceType(piece) == PAWN) {
        // A pawn on its seventh rank must name a promotion piece, and elsewhere the field must be
        // 0.
        if (squareBit[from] & seventhRank[c]) {
            if (promotion != QUEEN && promotion != ROOK && promotion != BISHOP && promotion != KNIGHT) return false;
        } else if (promotion != 0) {
            return false;
        }
        // Pawn captures need an occupied target, so the en passant square is counted as occupied.
        const Bitboard occupied = pos.enPassantSquare >= 0 ? pos.allPieces | squareBit[pos.enPassantSquare]
                                                           : pos.allPieces;
        targets = (pieceAttacks[piece][from] & occupied) | getPawnPushes(c, from, occupied);
    } else {
        if (promotion != 0) return false;
        targets = getPieceAttacks(from, piece, pos.allPieces);
    }
    targets &= ~pos.colorPieces[c];
    if (pieceType(piece) == KING && (colorCastlingRights[c] & pos.castlingRights))
        targets |= getCastlingTargets(c, pos.castlingRights, pos.allPieces);
    return (targets & squareBit[to]) != 0;
}

bool isLegalMove(const Position& position, Move move)
{
    if (!isPseudoLegal(position, move)) return false;
    // Only the fields that playMove and unmakeMove touch need to be set.
    static thread_local SearchThread scratch;
    // The scratch thread is set afresh for every call, so the move need not be taken back. Each
    // thread has its own copy.
    scratch.ply = 0;
    scratch.position = position;
    scratch.rootPosition = position;
    const Color mover = position.activeColor;
    // A nonzero result means that playMove refused the move, so there is no resulting position to
    // test.
    if (playMove(&scratch, move) != 0) return false;
    const Position& after = scratch.position;
    // The side to move has changed by now, so after.activeColor is the opponent whose attacks on
    // the mover's king count.
    return getAttackers(&after, after.kingSquare[mover], after.activeColor, after.allPieces) == 0;
}

bool isLegalPosition(const Position& pos)
{
    const Color c = pos.activeColor;
    // The colours are 0 and 1, so 1 - c is the side that has just moved.
    return getAttackers(&pos, pos.kingSquare[1 - c], c, pos.allPieces) == 0;
}

bool isNotInCheck(const Position& pos)
{
    const Color c = pos.activeColor;
    return getAttackers(&pos, pos.kingSquare[c], 1 - c, pos.allPieces) == 0;
}

void generateLegalMoves(SearchThread& thread, MovePicker& out)
{
    initMoveList(&out, &thread.position);
    PlyRecord* record = &thread.plyRecords[thread.ply];
    // The picker receives this record, so killers from an earlier search are dropped first.
    record->killers[0] = record->killers[1] = NO_MOVE;
    // A record without a history table still gets a full list, in generation order.
    static const HistoryTable emptyHistory{};
    // The fallback table is const and shared by all calls, so nothing may write through this
    // pointer.
    HistoryTable* history = thread.historyTable ? thread.historyTable : const_cast<HistoryTable*>(&emptyHistory);
    MovePicker picker;
    initSearchPicker(&picker, &thread.position, record, history, NO_MOVE, false);
    Move move;
    while ((move = nextMove(&picker)) != NO_MOVE)
        if (isLegalMove(thread.position, move)) appendMoveToList(&out, move);
    // Sorting waits until the list is complete, since moves arrive in the picker's order.
    sortMoves(&out);
}
