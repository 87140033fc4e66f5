#ifndef CORVINA_BOARD_BITBOARD_H
#define CORVINA_BOARD_BITBOARD_H

// Square-set scans, counts and attack lookups. The tables live in corvina.h;
// everything here is inline because it sits in the innermost loops.
#include <bit>
#include <cstring>

#include "corvina.h"

// Fills the four distance tables and colorCastlingRights (idempotent).
void initializeDistanceTables();
// Module start-up; fills every table of this module once (also fills the
// distance tables when they are still empty). Returns 0.
int initializeBitboard();

constexpr int ROOK_MAGIC_SHIFT = 52;
constexpr int BISHOP_MAGIC_SHIFT = 55;

// --- scans and counts -------------------------------------------------------

// Removes and returns the highest square; -1 (set unchanged) when empty.
inline Square popHighestSquare(Bitboard* set)
{
    if constexpr (sizeof(void*) == 4) {
        // On 32-bit targets a 64-bit shift by a variable count is a branchy
        // sequence: work on the half that holds the square.
        std::uint32_t high = std::uint32_t(*set >> 32);
        if (high != 0) {
            const Square s = 31 - std::countl_zero(high);
            high ^= 1u << s;
            *set = Bitboard(high) << 32 | std::uint32_t(*set);
            return s + 32;
        }
        std::uint32_t low = std::uint32_t(*set);
        if (low == 0) return NO_SQUARE;
        const Square s = 31 - std::countl_zero(low);
        low ^= 1u << s;
        *set = low;
        return s;
    }
    if (*set == 0) return NO_SQUARE;
    const Square s = 63 - std::countl_zero(*set);
    *set ^= Bitboard(1) << s;
    return s;
}

// The lowest square of a set that is not empty. (On 32-bit targets a 64-bit
// count of trailing zeros is a library call; two 32-bit scans are not.)
[[gnu::always_inline]] inline Square lowestSquare(Bitboard set)
{
    if constexpr (sizeof(void*) == 4) {
        const std::uint32_t low = std::uint32_t(set);
        return low ? std::countr_zero(low) : 32 + std::countr_zero(std::uint32_t(set >> 32));
    }
    return std::countr_zero(set);
}

inline Square popLowestSquare(Bitboard* set)
{
    if (*set == 0) return NO_SQUARE;
    const Square s = lowestSquare(*set);
    *set &= *set - 1;
    return s;
}

inline Square getHighestSquare(Bitboard set) { return set ? 63 - std::countl_zero(set) : NO_SQUARE; }
inline Square getLowestSquare(Bitboard set) { return set ? lowestSquare(set) : NO_SQUARE; }

inline bool isSquareSet(Bitboard set, Square s) { return (set & squareBit[s]) != 0; }
inline int countSquares(Bitboard set) { return std::popcount(set); }

// Writes the squares of the set, highest first within each 16-bit part, the
// parts in rising order; out must hold 64 bytes. Returns the count.
inline int listSquares(Bitboard set, std::uint8_t* out)
{
    int n = 0;
    for (int part = 0; part < 4; ++part) {
        const SquareList& list = bitListTable[part][(set >> (16 * part)) & 0xFFFF];
        std::memcpy(out + n, list.squares, size_t(list.count));
        n += list.count;
    }
    return n;
}

inline int occupiedFiles(Bitboard set)
{
    return fileSet16[set & 0xFFFF] | fileSet16[(set >> 16) & 0xFFFF] | fileSet16[(set >> 32) & 0xFFFF] |
           fileSet16[set >> 48];
}

// --- attack lookups ---------------------------------------------------------

inline Bitboard getKingAttacks(Square s) { return pieceAttacks[KING][s]; }
inline Bitboard getKnightAttacks(Square s) { return pieceAttacks[KNIGHT][s]; }

inline Bitboard getRookAttacks(Square s, Bitboard occupied)
{
    const SliderLookup& m = rookLookup[s];
    return m.sets[m.setNumber[((occupied & m.mask) * m.magic) >> ROOK_MAGIC_SHIFT]];
}

inline Bitboard getBishopAttacks(Square s, Bitboard occupied)
{
    const SliderLookup& m = bishopLookup[s];
    return m.sets[m.setNumber[((occupied & m.mask) * m.magic) >> BISHOP_MAGIC_SHIFT]];
}

inline Bitboard getQueenAttacks(Square s, Bitboard occupied)
{
    return getRookAttacks(s, occupied) | getBishopAttacks(s, occupied);
}

// Targets of piece p on s; pawns give their own colour's captures onto occupied squares.
inline Bitboard getPieceAttacks(Square s, Piece p, Bitboard occupied)
{
    switch (p & 0xE) {
    case KING: return pieceAttacks[KING][s];
    case ROOK: return getRookAttacks(s, occupied);
    case KNIGHT: return pieceAttacks[KNIGHT][s];
    case BISHOP: return getBishopAttacks(s, occupied);
    case QUEEN: return getQueenAttacks(s, occupied);
    case PAWN: return pieceAttacks[p][s] & occupied;
    default: return 0;
    }
}

// Pieces of colour c attacking s; occupied only limits the slider rays.
inline Bitboard getAttackers(const Position* pos, Square s, Color c, Bitboard occupied)
{
    const Bitboard queens = pos->pieceBitboards[WHITE_QUEEN + c];
    return (pieceAttacks[KING][s] & pos->pieceBitboards[WHITE_KING + c]) |
           (getRookAttacks(s, occupied) & (pos->pieceBitboards[WHITE_ROOK + c] | queens)) |
           (getBishopAttacks(s, occupied) & (pos->pieceBitboards[WHITE_BISHOP + c] | queens)) |
           (pieceAttacks[KNIGHT][s] & pos->pieceBitboards[WHITE_KNIGHT + c]) |
           (pieceAttacks[WHITE_PAWN + 1 - c][s] & pos->pieceBitboards[WHITE_PAWN + c]);
}

inline Bitboard getSquaresBetween(Square a, Square b) { return squaresBetween[a][b]; }
inline Bitboard getSquaresBehind(Square x, Square y) { return squaresBehind[x][y]; }
inline Bitboard getFileMask(int i) { return fileMask[i]; }
inline Bitboard getRankMask(int i) { return rankMask[i]; }

// --- set transforms ---------------------------------------------------------

constexpr Bitboard pawnAttacksUp(Bitboard s) { return (s & notFileA) << 7 | (s & notFileH) << 9; }
constexpr Bitboard pawnAttacksDown(Bitboard s) { return (s & notFileA) >> 9 | (s & notFileH) >> 7; }
constexpr Bitboard shiftEast(Bitboard s) { return (s & notFileH) << 1; }
constexpr Bitboard shiftWest(Bitboard s) { return (s & notFileA) >> 1; }
constexpr Bitboard sideNeighbours(Bitboard s) { return shiftWest(s) | shiftEast(s); }

// Replaces *s by the union of its eight one-step shifts.
constexpr void spreadToNeighbours(Bitboard* s)
{
    const Bitboard row = sideNeighbours(*s) | *s;
    *s = sideNeighbours(*s) | row << 8 | row >> 8;
}

constexpr Square relativeSquare(Square s, int flag) { return flag ? s ^ 56 : s; }

inline Bitboard addSquaresBetween(Square a, Bitboard s)
{
    Bitboard result = s;
    while (s) result |= squaresBetween[a][popLowestSquare(&s)];
    return result;
}

inline Bitboard rookAttacksBeyond(const Position* pos, Square x, Square y)
{
    return getRookAttacks(x, pos->allPieces) & squaresBehind[x][y];
}

inline Bitboard bishopAttacksBeyond(const Position* pos, Square x, Square y)
{
    return getBishopAttacks(x, pos->allPieces) & squaresBehind[x][y];
}

inline int kingDistanceToNearestPiece(const Position* pos, Square s, Piece p)
{
    const Bitboard pieces = pos->pieceBitboards[p];
    for (int d = 1; d <= 7; ++d)
        if (squaresWithinDistance[d][s] & pieces) return d;
    return 8;
}

inline int taxiDistanceToNearestPiece(const Position* pos, Square s, Piece p)
{
    const Bitboard pieces = pos->pieceBitboards[p];
    for (int d = 1; d <= 14; ++d)
        if (squaresWithinTaxiDistance[d][s] & pieces) return d;
    return 15;
}

#endif
