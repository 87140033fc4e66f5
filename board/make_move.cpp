/*
 * Plays a move on a search thread's position in place and takes it back again. saveUndo stores the
 * fields common to a node's moves in the current ply's record; makeMoveOf adds what belongs to the
 * single move, updates boards, keys and scores, and raises the ply. unmakeMove lowers the ply to
 * find that record again, copies the saved fields back and reverses the piece, pawn, material and
 * phase counts by arithmetic. So a make needs a snapshot at its ply, and moves are unmade in
 * reverse order.
 */
#include "board/make_move.h"

#include "board/assertions.h"
#include "board/bitboard.h"
#include "board/position_check.h"

namespace {

// The running sum is kept from White's side, so Black's table values enter negated. A black piece
// worth 30 counts as -30, and capturing it subtracts -30, which raises the sum.
inline PackedScore signedPst(Color c, Piece p, Square s)
{
    return c == WHITE ? pieceSquareTable[p][s] : -pieceSquareTable[p][s];
}

// The new position's table slots start loading while the move is checked
// for legality and the node is set up; the search reads them soon after.
[[gnu::always_inline]] inline void prefetchSlots(const SearchThread* t)
{
    const Position& pos = t->position;
    prefetchKeySlots(t, pos.hashValue);
    if (t->pawnHashTable != nullptr)
        __builtin_prefetch(&t->pawnHashTable->entries[pos.pawnHashValue & (PAWN_HASH_SIZE - 1)]);
}

template <Color C> inline int makeMoveOf(SearchThread* t, Move m)
{
    constexpr Color O = 1 - C;
    Position* pos = &t->position;
    // The record belongs to the node being left, so it is fetched before the ply is raised;
    // unmakeMove lowers the ply first to reach it.
    PlyRecord* r = &t->plyRecords[t->ply];
    // 1. The key joins the path; one ply deeper.
    t->keyHistory[t->ply + KEY_HISTORY_ROOT] = pos->hashValue;
    ++t->ply;

    // 2. What the move's undo needs beyond the node's saved state.
    r->hashValueBefore = pos->hashValue;
    r->moveMade = int(m);
    r->pstScoreBefore = pos->pstScore;

    // 3. The side to move changes, any en-passant square goes; 4. the other side moves next.
    UINT64 hash = ~pos->hashValue;
    // Step 10 needs the old square to recognise an en-passant capture after the position's field
    // has been cleared.
    const int epBefore = pos->enPassantSquare;
    if (epBefore != NO_SQUARE) hash ^= zobristKeys[0][epBefore];
    pos->enPassantSquare = NO_SQUARE;
    pos->activeColor = O;

    // 5. A null move ends here.
    const Square from = getFrom(m), to = getTo(m);
    // Equal squares mark a null move. No piece, count or score of the position has changed, and
    // unmakeMove stops at the same test.
    if (from == to) {
        pos->hashValue = hash;
        return 0;
    }

    // 6. The piece leaves its square (it lands in step 12).
    const Piece piece = pos->board[from];
    const Piece victim = pos->board[to];
    const Bitboard fromBit = squareBit[from], toBit = squareBit[to];
    r->capturedPiece = victim;
    // The piece's own set loses only the from bit here. A promotion lands as a different piece, so
    // setting the to bit waits for step 12.
    pos->colorPieces[C] ^= fromBit | toBit;
    pos->pieceBitboards[piece] ^= fromBit;
    hash ^= zobristKeys[piece][from] ^ zobristKeys[piece][to];

    // 7. Castling rights lost by a king or rook square touched.
    const std::uint8_t oldRights = pos->castlingRights;
    // Both squares are masked: from covers the mover's own king or rook, to covers a rook captured
    // on its home square.
    const std::uint8_t newRights = oldRights & castlingMask[from] & castlingMask[to];
    if (newRights != oldRights) {
        hash ^= zobristKeys[0][oldRights] ^ zobristKeys[0][newRights];
        pos->castlingRights = newRights;
    }

    // 8. The board and the piece-square sum.
    ++pos->halfMoveClock;
    pos->board[to] = piece;
    pos->board[from] = NO_PIECE;
    PackedScore pst = pos->pstScore + signedPst(C, piece, to) - signedPst(C, piece, from);

    // 9. A capture.
    if (victim != NO_PIECE) {
        pos->halfMoveClock = 0;
        pos->colorPieces[O] ^= toBit;
        pos->pieceBitboards[victim] ^= toBit;
        --pos->pieceCount[O];
        if (pieceType(victim) == PAWN) {
            --pos->pawnCount[O];
            pos->pawnHashValue ^= zobristKeys[victim][to];
        } else {
            pos->materialCounts -= std::uint32_t(materialCountIncrement[victim]);
            pos->phaseWeight -= phaseWeightOf[victim];
            pos->gamePhase = phaseTable[pos->phaseWeight];
        }
        hash ^= zobristKeys[victim][to];
        pst -= signedPst(O, victim, to);
    }

    // 10. Pawn moves: double step, en passant, promotion.
    int result = 0;
    if (piece == WHITE_PAWN + C) {
        pos->halfMoveClock = 0;
        pos->pawnHashValue ^= zobristKeys[piece][from] ^ zobristKeys[piece][to];
        // Clearing the lowest bit strips the colour from the promotion code, so that adding C
        // gives the mover's piece: 14 stays 14 for White and becomes 15 for Black.
        const int promotion = getPromotion(m) & 0xE;
        // No other pawn move covers a distance of two. The square passed over is the mean of both
        // ends, so 12 to 28 gives 20; it is recorded even if no enemy pawn could capture there.
        if (squareDistance[from][to] == 2) {  // double step
            const Square ep = (from + to) / 2;
            pos->enPassantSquare = ep;
            hash ^= zobristKeys[0][ep];
        } else if (to == epBefore) {
            // A pawn reaches the old en-passant square only by capturing, because the pawn that
            // passed over it blocks the push. For White landing on 44 the victim stands on 36.
            // Step 9 saw an empty target, so counts and keys are settled here.
            const Square v = to + (C == WHITE ? -8 : 8);  // file of to, rank of from
            const Piece taken = pos->board[v];
            r->restoreSquare = v;
            r->restorePiece = taken;
            pos->colorPieces[O] ^= squareBit[v];
            pos->pieceBitboards[taken] ^= squareBit[v];
            hash ^= zobristKeys[taken][v];
            pos->pawnHashValue ^= zobristKeys[taken][v];
            pst -= signedPst(O, taken, v);
            pos->board[v] = NO_PIECE;
            --pos->pieceCount[O];
            --pos->pawnCount[O];
        } else if (promotion != 0) {
            const Piece promoted = promotion + C;
            r->restoreSquare = from;
            r->restorePiece = piece;
            pos->board[to] = promoted;
            --pos->pawnCount[C];
            pos->materialCounts += std::uint32_t(materialCountIncrement[promoted]);
            pos->phaseWeight += phaseWeightOf[promoted];
            pos->gamePhase = phaseTable[pos->phaseWeight];
            hash ^= zobristKeys[piece][to] ^ zobristKeys[promoted][to];
            // The pawn key already had the pawn moved to its target; taking that out again leaves
            // just its removal from the from square.
            pos->pawnHashValue ^= zobristKeys[piece][to];
            pst += signedPst(C, promoted, to) - signedPst(C, piece, to);
        }
    } else if (piece == WHITE_KING + C) {
        // 11. King moves; a castling also moves the rook and reports an
        // attacked origin or passed-over square.
        pos->kingSquare[C] = to;
        if (squareDistance[from][to] == 2) {  // castling
            const Square rookFrom = castlingRookFrom[to];
            const Square rookTo = (from + to) / 2;
            const Piece rook = pos->board[rookFrom];
            r->restoreSquare = rookFrom;
            r->restorePiece = rook;
            r->rookTargetSquare = rookTo;
            r->rookTargetPiece = pos->board[rookTo];
            pos->board[rookTo] = rook;
            pos->board[rookFrom] = NO_PIECE;
            const Bitboard rookBits = squareBit[rookFrom] | squareBit[rookTo];
            pos->colorPieces[C] ^= rookBits;
            pos->pieceBitboards[rook] ^= rookBits;
            pos->halfMoveClock = 0;
            hash ^= zobristKeys[rook][rookFrom] ^ zobristKeys[rook][rookTo];
            pst += signedPst(C, rook, rookTo) - signedPst(C, rook, rookFrom);
            // The king still stands on its origin in this occupancy. A slider that would look
            // through it at the passed-over square attacks the origin too, so the answer is the
            // same. The king's target square is not part of the result.
            const Bitboard occupied = pos->allPieces;  // as before the move
            result = (getAttackers(pos, from, O, occupied) | getAttackers(pos, rookTo, O, occupied)) != 0;
        }
    }

    // 12. The piece (or the promoted one) lands; the derived fields.
    pos->pieceBitboards[pos->board[to]] |= toBit;
    pos->allPieces = pos->colorPieces[WHITE] | pos->colorPieces[BLACK];
    pos->pstScore = pst;
    pos->hashValue = hash;
    return result;
}

}  // namespace

// One king square is enough, because only the side to move can shift its king. The counts and
// material fields are left out, as unmakeMove reverses them itself.
void saveUndo(SearchThread* t)
{
    const Position* pos = &t->position;
    PlyRecord* r = &t->plyRecords[t->ply];
    r->enPassantBefore = pos->enPassantSquare;
    r->kingSquareBefore = pos->kingSquare[pos->activeColor];
    r->castlingBefore = pos->castlingRights;
    r->halfMoveClockBefore = pos->halfMoveClock;
    r->allPiecesBefore = pos->allPieces;
    r->colorPiecesBefore[WHITE] = pos->colorPieces[WHITE];
    r->colorPiecesBefore[BLACK] = pos->colorPieces[BLACK];
    r->pawnHashValueBefore = pos->pawnHashValue;
}

// For callers that know White is to move: it skips the test of activeColor and the prefetch that
// makeMove does.
int makeMoveWhite(SearchThread* t, Move m)
{
    CORVINA_DEBUG_ONLY(rememberPositionBeforeMove(t, m));
    const int result = makeMoveOf<WHITE>(t, m);
    CORVINA_DEBUG_ONLY(checkPositionAfterMove(t));
    return result;
}

int makeMoveBlack(SearchThread* t, Move m)
{
    CORVINA_DEBUG_ONLY(rememberPositionBeforeMove(t, m));
    const int result = makeMoveOf<BLACK>(t, m);
    CORVINA_DEBUG_ONLY(checkPositionAfterMove(t));
    return result;
}

int makeMove(SearchThread* t, Move m)
{
    CORVINA_DEBUG_ONLY(rememberPositionBeforeMove(t, m));
    const int result = t->position.activeColor == WHITE ? makeMoveOf<WHITE>(t, m) : makeMoveOf<BLACK>(t, m);
    prefetchSlots(t);
    CORVINA_DEBUG_ONLY(checkPositionAfterMove(t));
    return result;
}

int playMove(SearchThread* t, Move m)
{
    saveUndo(t);
    return makeMove(t, m);
}

void unmakeMove(SearchThread* t)
{
    CORVINA_DEBUG_ONLY(const UnmakeCheck check{t});
    Position* pos = &t->position;
    // 1. One ply up; the side, en-passant square and key back. A null move ends here.
    const PlyRecord* r = &t->plyRecords[--t->ply];
    const Color c = 1 - pos->activeColor;
    const Color o = pos->activeColor;
    pos->activeColor = c;
    pos->enPassantSquare = r->enPassantBefore;
    pos->hashValue = r->hashValueBefore;
    const Move m = Move(r->moveMade);
    const Square from = getFrom(m), to = getTo(m);
    if (from == to) return;

    // 2. The piece goes back; the captured piece (or nothing) returns to the board.
    pos->pawnHashValue = r->pawnHashValueBefore;
    const Bitboard toBit = squareBit[to];
    // The set is chosen by what stands on the target now, which after a promotion is the new
    // piece, so this comes before the board is overwritten.
    pos->pieceBitboards[pos->board[to]] ^= toBit;
    pos->kingSquare[c] = r->kingSquareBefore;
    const Piece moved = pos->board[to];
    pos->board[from] = moved;
    pos->board[to] = r->capturedPiece;

    // 3. A promotion: the pawn returns in place of the new piece.
    if ((getPromotion(m) & 0xE) != 0 && pieceType(moved) != PAWN && r->restoreSquare == from &&
        r->restorePiece == WHITE_PAWN + c) {
        ++pos->pawnCount[c];
        pos->materialCounts -= std::uint32_t(materialCountIncrement[moved]);
        pos->phaseWeight -= phaseWeightOf[moved];
        pos->gamePhase = phaseTable[pos->phaseWeight];
        pos->board[from] = r->restorePiece;
    }

    // 4. The node's saved state.
    pos->pieceBitboards[pos->board[from]] |= squareBit[from];
    pos->halfMoveClock = r->halfMoveClockBefore;
    pos->castlingRights = r->castlingBefore;
    // The colour sets are copied back whole, so the cases below repair only the piece sets, the
    // board and the counts.
    pos->colorPieces[WHITE] = r->colorPiecesBefore[WHITE];
    pos->colorPieces[BLACK] = r->colorPiecesBefore[BLACK];
    pos->allPieces = r->allPiecesBefore;
    pos->pstScore = r->pstScoreBefore;

    // 5. A capture; 6. an en-passant capture; 7. a castling's rook.
    const Piece victim = r->capturedPiece;
    if (victim != NO_PIECE) {
        pos->pieceBitboards[victim] |= toBit;
        ++pos->pieceCount[o];
        if (pieceType(victim) == PAWN) {
            ++pos->pawnCount[o];
        } else {
            pos->materialCounts += std::uint32_t(materialCountIncrement[victim]);
            pos->phaseWeight += phaseWeightOf[victim];
            pos->gamePhase = phaseTable[pos->phaseWeight];
        }
    } else if (to == r->enPassantBefore && pos->board[from] == WHITE_PAWN + c) {
        // The target was empty when the move was made, so capturedPiece holds nothing and the pawn
        // returns from the restore fields.
        pos->board[r->restoreSquare] = r->restorePiece;
        pos->pieceBitboards[r->restorePiece] |= squareBit[r->restoreSquare];
        ++pos->pieceCount[o];
        ++pos->pawnCount[o];
    } else if (pos->board[from] == WHITE_KING + c && squareDistance[from][to] == 2) {
        pos->board[r->restoreSquare] = r->restorePiece;
        pos->board[r->rookTargetSquare] = r->rookTargetPiece;
        pos->pieceBitboards[r->restorePiece] ^= squareBit[r->restoreSquare] | squareBit[r->rookTargetSquare];
    }
}
