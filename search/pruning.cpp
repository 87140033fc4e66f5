/*
 * Supplies the main search with its precomputed late-move reductions and with move tests that work
 * on the position before the move is made. The reduction tables are filled once and then only
 * read, and until that happens every lookup yields zero, meaning no reduction. The tests build
 * occupancies of their own instead of making the move, so the search can drop a move without the
 * cost of making and unmaking it.
 */
#include "search/pruning.h"

#include <cmath>

#include "board/bitboard.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "board/see.h"

int reductionTablePv[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];
int reductionTable[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];

void initializeReductionTables()
{
    for (int plies = 0; plies < REDUCTION_TABLE_SIZE; ++plies)
        for (int moves = 0; moves < REDUCTION_TABLE_SIZE; ++moves) {
            reductionTablePv[plies][moves] = 0;
            reductionTable[plies][moves] = 0;
            // Row and column 0 stay zero, which also keeps the logarithm of 0 out of the product.
            if (plies == 0 || moves == 0) continue;
            const double product = std::log(double(plies)) * std::log(double(moves));
            const double pv = product / 6 + 0.5;
            const double other = product / 3 + 0.5;
            // The threshold makes the smallest nonzero entry 2. With 8 plies and 8 moves the
            // product is about 4.32, so pv is 1.22 and gives 2, while other is 1.94 and gives 3.
            reductionTablePv[plies][moves] = pv >= 1 ? int(std::floor(2 * pv)) : 0;
            reductionTable[plies][moves] = other >= 1 ? int(std::floor(2 * other)) : 0;
        }
}

int countSafeMobility(const Position* position, Color side)
{
    const Bitboard occupied = position->allPieces;
    const Bitboard notOwn = ~position->colorPieces[side];
    // Men pinned to the king by enemy sliders do not count.
    Bitboard pieces = getNonPawnPieces(position, side) & ~getPinnedPieces(position, getOpponent(side));
    int sum = 0;
    while (pieces) {
        const Square s = popHighestSquare(&pieces);
        // A square reached by two pieces counts twice, and enemy-occupied squares count too. The
        // sum can overshoot the limit (4 then 5 gives 9), so callers may only test whether it
        // reaches it.
        sum += countSquares(getPieceAttacks(s, position->board[s], occupied) & notOwn);
        if (sum >= NULL_MOVE_MIN_MOBILITY) break;
    }
    return sum;
}

// The piece on from attacks target from square at, with the occupancy given.
static bool attacksFrom(Piece piece, Square at, Square target, Bitboard occupied)
{
    // Occupying the target does not change whether a slider reaches it, since a ray includes its
    // first blocker.
    return (getPieceAttacks(at, piece, occupied | squareBit[target]) & squareBit[target]) != 0;
}

// Tries three defences in turn: moving the threatened man away, blocking the slider's path, and
// newly guarding the target square. The first that fits decides through the exchange test, so a
// losing exchange there is final.
bool defendsAgainstThreat(Move move, Move threat, Position* position)
{
    const Square from = getFrom(move), to = getTo(move);
    const Square threatFrom = getFrom(threat), threatTo = getTo(threat);
    const Piece mover = position->board[from];
    const Piece threatener = position->board[threatFrom];
    if (from == threatTo) return isExchangeNotLosing(position, move);
    const int threatType = pieceType(threatener);
    if ((threatType == ROOK || threatType == BISHOP || threatType == QUEEN) &&
        pieceValue[threatener] >= pieceValue[mover] && squareDistance[threatFrom][threatTo] > 1 &&
        (squaresBetween[threatFrom][threatTo] & squareBit[to]))
        return isExchangeNotLosing(position, move);
    const Piece threatened = position->board[threatTo];
    if (threatened != NO_PIECE && pieceValue[threatener] >= pieceValue[threatened]) {
        const Bitboard occupied = position->allPieces;
        // The guard must be new: a man that already covered the target from its origin does not
        // count. The second test uses the occupancy after the move, so the vacated origin no
        // longer blocks.
        if (!attacksFrom(mover, from, threatTo, occupied) &&
            attacksFrom(mover, to, threatTo, (occupied & squareClearBit[from]) | squareBit[to]))
            return isExchangeNotLosing(position, move);
    }
    return false;
}

bool moveGivesCheck(const Position* position, Move move)
{
    const Square from = getFrom(move), to = getTo(move);
    const Color side = position->activeColor;
    const Square king = position->kingSquare[getOpponent(side)];
    Piece piece = position->board[from];
    const int promotion = getPromotion(move);
    Bitboard occupied = (position->allPieces & squareClearBit[from]) | squareBit[to];
    // The piece bitboards still show the position before the move, so origins are masked out
    // below; otherwise a rook leaving the king's file would still seem to attack from its old
    // square.
    Bitboard removed = squareBit[from];
    Square rookTo = NO_SQUARE;
    bool emptiesOtherSquare = false;  // en passant, castling
    if (pieceType(piece) == PAWN) {
        if (promotion != 0) piece = promotion + side;
        if (to == position->enPassantSquare) {
            // The captured pawn stands beside the origin: for e5xd6 it is on d5.
            const Square victim = makeSquare(fileOf(to), rankOf(from));
            occupied &= squareClearBit[victim];
            emptiesOtherSquare = true;
        }
    } else if (pieceType(piece) == KING && squareDistance[from][to] == 2) {
        const Square rookFrom = castlingRookFrom[to];
        // The rook lands midway along the king's path, so e1 to g1 gives f1.
        rookTo = (from + to) / 2;
        occupied = (occupied & squareClearBit[rookFrom]) | squareBit[rookTo];
        removed |= squareBit[rookFrom];
        emptiesOtherSquare = true;
    }
    const Bitboard kingBit = squareBit[king];
    // Direct attack of the moved man (a pawn's pattern needs no occupancy test).
    if (pieceType(piece) == PAWN) {
        if (pieceAttacks[piece][to] & kingBit) return true;
    } else if (pieceType(piece) != KING && (getPieceAttacks(to, piece, occupied) & kingBit)) {
        return true;
    }
    if (rookTo != NO_SQUARE && (getRookAttacks(rookTo, occupied) & kingBit)) return true;
    // Sliders uncovered onto the king: only through a square the move empties
    // (that king is never in check before the move), so none when the move
    // empties only its origin and that lies off the king's lines.
    if (!emptiesOtherSquare && !((pieceAttacks[ROOK][king] | pieceAttacks[BISHOP][king]) & squareBit[from]))
        return false;
    const Bitboard queens = position->pieceBitboards[WHITE_QUEEN + side];
    const Bitboard rooks = (position->pieceBitboards[WHITE_ROOK + side] | queens) & ~removed;
    const Bitboard bishops = (position->pieceBitboards[WHITE_BISHOP + side] | queens) & ~removed;
    // Looks outward from the king, as slider attacks are symmetric. A moved slider's new square is
    // not in these sets, which is why the direct and castling tests come first.
    return (getRookAttacks(king, occupied) & rooks) || (getBishopAttacks(king, occupied) & bishops);
}
