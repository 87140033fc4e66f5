// Test-only perft drivers and helpers shared by the move tests and the perft
// benchmark.
#ifndef CORVINA_TOOLS_SUPPORT_PERFT_H
#define CORVINA_TOOLS_SUPPORT_PERFT_H

#include <cstdint>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_picker.h"
#include "board/position.h"
#include "board/position_check.h"
#include "corvina.h"
#include "frontend/search_output.h"
#include "frontend/uci.h"
#include "search/evaluation_tables.h"
#include "tools/support/test_startup.h"

namespace perft {

// Deep perft runs only in optimised builds without sanitizers.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr bool fastBuild = true;
#else
inline constexpr bool fastBuild = false;
#endif

// A heap search thread with its own (empty) history table.
struct ThreadHolder {
    std::unique_ptr<SearchThread> thread = std::make_unique<SearchThread>();
    std::unique_ptr<HistoryTable> history = std::make_unique<HistoryTable>();

    SearchThread* operator->() { return thread.get(); }
    SearchThread* get() { return thread.get(); }
};

// Sets the holder up from FEN; false when the text is refused.
inline bool setup(ThreadHolder& holder, const char* fen)
{
    if (setupFromFen(holder.get(), fen) != 0) return false;
    holder->historyTable = holder.history.get();
    for (PlyRecord& record : holder->plyRecords)
        for (std::uint32_t& killer : record.killers) killer = NO_MOVE;
    return true;
}

// The same position with the colours exchanged and the board turned upside down.
inline Position mirrorPosition(const Position& pos)
{
    Position m = pos;
    for (int s = 0; s < 64; ++s) {
        const Piece p = pos.board[s ^ 56];
        m.board[s] = p == NO_PIECE ? NO_PIECE : p ^ 1;
    }
    m.activeColor = 1 - pos.activeColor;
    m.castlingRights = std::uint8_t((pos.castlingRights & 3) << 2 | (pos.castlingRights & 12) >> 2);
    m.enPassantSquare = pos.enPassantSquare < 0 ? NO_SQUARE : pos.enPassantSquare ^ 56;
    recalculatePosition(&m);
    return m;
}

inline bool inCheck(const Position& pos) { return !isNotInCheck(pos); }

// Makes a pseudo-legal move; false (and taken back) when it was illegal.
inline bool makeLegal(SearchThread* t, Move move)
{
    if (makeMove(t, move) != 0 || !isLegalPosition(t->position)) {
        unmakeMove(t);
        return false;
    }
    return true;
}

// Perft on the move picker with saveUndo/makeMove/unmakeMove.
inline std::uint64_t perftPicker(SearchThread* t, int depth)
{
    Position& pos = t->position;
    saveUndo(t);
    MovePicker picker;
    initSearchPicker(&picker, &pos, &t->plyRecords[t->ply], t->historyTable, NO_MOVE, inCheck(pos));
    std::uint64_t nodes = 0;
    Move move;
    while ((move = nextMove(&picker)) != NO_MOVE) {
        if (!makeLegal(t, move)) continue;
        nodes += depth <= 1 ? 1 : perftPicker(t, depth - 1);
        unmakeMove(t);
    }
    return nodes;
}

// Legality of a pseudo-legal move of a side not in check, without making it;
// pinned = the side's pieces pinned to its king.
inline bool isLegalWithoutCheck(const Position& pos, Move move, Bitboard pinned)
{
    const Color c = pos.activeColor, o = 1 - c;
    const Square from = getFrom(move), to = getTo(move), king = pos.kingSquare[c];
    if (from == king) {
        const Bitboard occupied = pos.allPieces & squareClearBit[king];
        if (squareDistance[from][to] == 2 && getAttackers(&pos, (from + to) / 2, o, pos.allPieces)) return false;
        return getAttackers(&pos, to, o, occupied) == 0;
    }
    if (to == pos.enPassantSquare && pieceType(pos.board[from]) == PAWN) {
        const Square victim = makeSquare(fileOf(to), rankOf(from));
        const Bitboard occupied = (pos.allPieces ^ squareBit[from] ^ squareBit[victim]) | squareBit[to];
        const Bitboard queens = pos.pieceBitboards[WHITE_QUEEN + o];
        return (getRookAttacks(king, occupied) & (pos.pieceBitboards[WHITE_ROOK + o] | queens)) == 0 &&
               (getBishopAttacks(king, occupied) & (pos.pieceBitboards[WHITE_BISHOP + o] | queens)) == 0;
    }
    if ((pinned & squareBit[from]) == 0) return true;
    return (squaresBetween[king][to] & squareBit[from]) || (squaresBetween[king][from] & squareBit[to]);
}

// Perft on the picker that counts the last ply in bulk: the leaves are the
// legal moves of the depth-1 nodes, counted without being made.
inline std::uint64_t perftPickerBulk(SearchThread* t, int depth)
{
    Position& pos = t->position;
    const bool checked = inCheck(pos);
    MovePicker picker;
    initSearchPicker(&picker, &pos, &t->plyRecords[t->ply], t->historyTable, NO_MOVE, checked);
    std::uint64_t nodes = 0;
    Move move;
    if (depth <= 1 && !checked) {
        const Bitboard pinned = getPinnedPieces(&pos, 1 - pos.activeColor);
        while ((move = nextMove(&picker)) != NO_MOVE) nodes += isLegalWithoutCheck(pos, move, pinned);
        return nodes;
    }
    saveUndo(t);
    while ((move = nextMove(&picker)) != NO_MOVE) {
        if (!makeLegal(t, move)) continue;
        nodes += depth <= 1 ? 1 : perftPickerBulk(t, depth - 1);
        unmakeMove(t);
    }
    return nodes;
}

// Perft on the legal move list with playMove/unmakeMove.
inline std::uint64_t perftLegal(SearchThread* t, int depth)
{
    MovePicker list;
    generateLegalMoves(*t, list);
    if (depth <= 1) return std::uint64_t(list.count);
    std::uint64_t nodes = 0;
    for (int i = 0; i < list.count; ++i) {
        playMove(t, list.moves[i]);
        nodes += perftLegal(t, depth - 1);
        unmakeMove(t);
    }
    return nodes;
}

// Coordinate text of a move (e2e4, e7e8q) for messages, as the engine writes it.
inline std::string moveText(Move move)
{
    char text[MOVE_TEXT_SIZE];
    formatMove(move, text);
    return text;
}

// Reads a move in coordinate notation (e2e4, e7e8q) as the engine reads it;
// NO_MOVE for bad text.
inline Move parseMoveText(const char* text) { return isCoordinateMove(text) ? parseUciMove(text) : NO_MOVE; }

// The positions with known perft counts used by the tests and the benchmark.
struct PerftCase {
    const char* fen;
    std::uint64_t counts[5];  // depths 1-5; 0 = not known
};

inline constexpr PerftCase perftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862, 4085603, 0}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333, 0}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487, 0}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890, 3894594, 0}},
};

}  // namespace perft

#endif
