#include "board/see.h"

#include <algorithm>

#include "board/bitboard.h"

namespace {

// Adds the sliders of both colours that the occupancy change made visible on
// the lines given by the lookup result.
inline void addRevealed(const Position* pos, Bitboard rays, Piece slider, Bitboard attackers[2])
{
    rays &= pos->allPieces;
    attackers[WHITE] |= rays & (pos->pieceBitboards[slider] | pos->pieceBitboards[WHITE_QUEEN]);
    attackers[BLACK] |= rays & (pos->pieceBitboards[slider + 1] | pos->pieceBitboards[BLACK_QUEEN]);
}

// Plays move on the exchange state and returns what it wins on its own.
inline int playExchangeMove(Position* pos, Move move, Bitboard attackers[2])
{
    const Square from = getFrom(move), to = getTo(move);
    const Piece mover = pos->board[from];
    const Color c = pieceColor(mover);
    int result = pieceValue[pos->board[to]];

    pos->board[to] = mover;
    pos->allPieces &= squareClearBit[from];
    attackers[c] &= squareClearBit[from];
    if (fileDistance[to][from] == rankDistance[to][from])
        addRevealed(pos, getBishopAttacks(to, pos->allPieces), WHITE_BISHOP, attackers);
    else addRevealed(pos, getRookAttacks(to, pos->allPieces), WHITE_ROOK, attackers);

    if (to == pos->enPassantSquare && pieceType(mover) == PAWN) {
        const Square victim = makeSquare(fileOf(to), rankOf(from));
        pos->allPieces &= squareClearBit[victim];
        addRevealed(pos, getBishopAttacks(to, pos->allPieces), WHITE_BISHOP, attackers);
        addRevealed(pos, getRookAttacks(to, pos->allPieces), WHITE_ROOK, attackers);
        result += pieceValue[pos->board[victim]];
    }

    const int promotion = getPromotion(move);
    if (promotion != 0) {
        result += pieceValue[promotion | c] - pieceValue[WHITE_PAWN + c];
        pos->board[to] = promotion | c;
    }
    return result;
}

// The cheapest recapture of colour c on to; its attacker set is not empty.
inline Move chooseReply(const Position* pos, Square to, Color c, Bitboard attackers)
{
    static constexpr Piece order[5] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
    for (Piece kind : order) {
        const Bitboard candidates = pos->pieceBitboards[kind + c] & attackers;
        if (candidates) {
            const Square from = getHighestSquare(candidates);
            const bool promotes = kind == PAWN && rankOf(to) == (c == WHITE ? 7 : 0);
            return composeMove(from, to, promotes ? QUEEN : 0);
        }
    }
    return composeMove(pos->kingSquare[c], to, 0);
}

}  // namespace

int staticExchange(Position* pos, Move move, Bitboard attackers[2], int floor)
{
    const Square to = getTo(move);
    if (pieceType(pos->board[to]) == KING) return 30000;
    const Color opponent = 1 - pieceColor(pos->board[getFrom(move)]);
    const int result = playExchangeMove(pos, move, attackers);
    if (attackers[opponent] == 0) return result;
    const Move reply = chooseReply(pos, to, opponent, attackers[opponent]);
    return std::max(result - staticExchange(pos, reply, attackers, 0), floor);
}

int evaluateExchange(Position* pos, Move move)
{
    const Square from = getFrom(move), to = getTo(move);
    const Bitboard savedAll = pos->allPieces;
    const int savedEnPassant = pos->enPassantSquare;
    const Piece savedTarget = pos->board[to];
    if (pieceType(savedTarget) == KING) return 30000;

    Bitboard attackers[2] = {getAttackers(pos, to, WHITE, savedAll), getAttackers(pos, to, BLACK, savedAll)};
    const Color opponent = 1 - pieceColor(pos->board[from]);
    int result = playExchangeMove(pos, move, attackers);
    if (attackers[opponent] != 0) {
        pos->enPassantSquare = NO_SQUARE;
        const Move reply = chooseReply(pos, to, opponent, attackers[opponent]);
        result = std::max(result - staticExchange(pos, reply, attackers, 0), -30000);
    }
    pos->board[to] = savedTarget;
    pos->allPieces = savedAll;
    pos->enPassantSquare = savedEnPassant;
    return result;
}

bool isExchangeNotLosing(Position* pos, Move move)
{
    // A man taking (or moving next to) something cheaper where a pawn or a
    // knight of the opponent retakes: whatever follows, the mover gets back at
    // most that retaker's value, so the exchange loses when the mover is worth
    // more than the target and the retaker together. Away from the back ranks
    // (no promotion by any retaker) and for plain moves only.
    const Square from = getFrom(move), to = getTo(move);
    const Piece mover = pos->board[from];
    const int rank = rankOf(to);
    if (rank != 0 && rank != 7 && getPromotion(move) == 0 &&
        !(to == pos->enPassantSquare && pieceType(mover) == PAWN)) {
        const Color side = pieceColor(mover), opponent = 1 - side;
        const int excess = pieceValue[mover] - pieceValue[pos->board[to]];
        if ((pieceAttacks[WHITE_PAWN + side][to] & pos->pieceBitboards[WHITE_PAWN + opponent]) &&
            excess > pieceValue[WHITE_PAWN + opponent])
            return false;
        if ((pieceAttacks[KNIGHT][to] & pos->pieceBitboards[WHITE_KNIGHT + opponent]) &&
            excess > pieceValue[WHITE_KNIGHT + opponent])
            return false;
    }
    return evaluateExchange(pos, move) >= 0;
}
