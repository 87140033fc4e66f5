/*
 * Converts between FEN text and a Position, and loads the result into a search thread. Parsing
 * reads the fields left to right into the caller's Position, then a soundness test on a private
 * copy decides whether the result is accepted. Both directions share two lookup tables, filled on
 * first use. Thread setup parses into a local Position, so a refused text cannot disturb the
 * thread, and rebuilds the derived fields afterwards.
 */
#include "board/fen.h"

#include <cstdio>

#include "board/bitboard.h"
#include "board/position.h"

TranspositionTable auxTranspositionTable;

namespace {

int charToPiece[256];
std::uint8_t pieceToFenChar[16];

bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

const unsigned char* skipBlanks(const unsigned char* p)
{
    while (isBlank(*p)) ++p;
    return p;
}

// Reads decimal digits up to limit; false on overflow.
bool readNumber(const unsigned char** text, int limit, int* value)
{
    // The limit test after each digit keeps v small however long the digit run is: with limit
    // 1000000, 1000001 is refused at its seventh digit. Text without a leading digit succeeds with
    // 0 and leaves *text where it was.
    const unsigned char* p = *text;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > limit) return false;
        ++p;
    }
    *value = int(v);
    *text = p;
    return true;
}

int excess(int count, int initial) { return count > initial ? count - initial : 0; }

// Material and placement the engine's tables and rules can hold, and the
// side not to move not in check.
bool isSoundPosition(const Position* pos)
{
    // The tests need piece bitboards, counts and king squares, which parseFen does not fill;
    // deriving them in a copy leaves *pos with just the fields of the text.
    Position probe = *pos;
    recalculatePosition(&probe);
    const auto countOf = [&probe](Piece p) { return countSquares(probe.pieceBitboards[p]); };
    for (Color c = WHITE; c <= BLACK; ++c) {
        const int pawns = countOf(WHITE_PAWN + c);
        if (countOf(WHITE_KING + c) != 1 || probe.pieceCount[c] > 16 || pawns > 8) return false;
        const int extras = excess(countOf(WHITE_QUEEN + c), 1) + excess(countOf(WHITE_ROOK + c), 2) +
                           excess(countOf(WHITE_KNIGHT + c), 2) + excess(countOf(WHITE_BISHOP + c), 2);
        // Each piece beyond the initial set has to come from a promoted pawn. Three queens make 2
        // extras, which fits 6 pawns (8 - 6 = 2) but is refused with 7.
        if (extras > 8 - pawns) return false;
    }
    if ((probe.pieceBitboards[WHITE_PAWN] | probe.pieceBitboards[BLACK_PAWN]) & (rankMask[0] | rankMask[7]))
        return false;
    const Color mover = probe.activeColor;
    // kingSquare can be relied on here because the loop has already required exactly one king a
    // side.
    return getAttackers(&probe, probe.kingSquare[1 - mover], mover, probe.allPieces) == 0;
}

}  // namespace

void initializeFen()
{
    static int initialized = 0;
    if (initialized) return;
    initializeBitboard();  // the soundness test reads the attack tables
    for (auto& p : charToPiece) p = 0;
    const char* letters = "KkRrNnBbPpQq";
    for (int code = 0; code < 16; ++code) pieceToFenChar[code] = 0;
    for (int i = 0; i < 12; ++i) {
        // The letters alternate white and black, so K becomes 4, k 5 and q 15, each white code
        // directly followed by its black one. Codes 0 to 3 keep letter 0, which writeFen takes as
        // an empty square.
        charToPiece[static_cast<unsigned char>(letters[i])] = i + 4;
        pieceToFenChar[i + 4] = static_cast<std::uint8_t>(letters[i]);
    }
    initialized = 1;
}

int parseFen(const char* text, Position* pos)
{
    initializeFen();
    for (auto& square : pos->board) square = NO_PIECE;
    if (text == nullptr || *text == '\0') return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);

    // The text starts at the eighth rank. Refusing an eighth slash keeps rank from going below 0,
    // and the file tests keep file below 8 at each store, so no piece lands outside the board.
    int rank = 7, file = 0, slashes = 0;
    for (; *p != '\0' && !isBlank(*p); ++p) {
        const unsigned char c = *p;
        if (c == '/') {
            if (++slashes > 7) return -1;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return -1;
        } else {
            const Piece piece = charToPiece[c];
            if (piece == NO_PIECE || file >= 8) return -1;
            pos->board[makeSquare(file, rank)] = piece;
            ++file;
        }
    }
    if (slashes != 7) return -1;

    p = skipBlanks(p);
    if (*p == 'w') pos->activeColor = WHITE;
    else if (*p == 'b') pos->activeColor = BLACK;
    else return -1;
    ++p;
    if (!isBlank(*p)) return -1;
    p = skipBlanks(p);

    pos->castlingRights = 0;
    for (; !isBlank(*p); ++p) {
        switch (*p) {
        case 'K': pos->castlingRights |= WHITE_SHORT; break;
        case 'Q': pos->castlingRights |= WHITE_LONG; break;
        case 'k': pos->castlingRights |= BLACK_SHORT; break;
        case 'q': pos->castlingRights |= BLACK_LONG; break;
        case '-': pos->castlingRights = 0; break;
        default: return -1;  // also the end of the text
        }
    }

    p = skipBlanks(p);
    if (*p == '-') {
        pos->enPassantSquare = NO_SQUARE;
        ++p;
    } else if (*p >= 'a' && *p <= 'h' && (p[1] == '3' || p[1] == '6')) {
        // 16 and 40 are the a-file squares of ranks 3 and 6: e3 gives 16 + 4 = 20, e6 gives 40 + 4
        // = 44.
        pos->enPassantSquare = (p[1] == '3' ? 16 : 40) + (*p - 'a');
        p += 2;
    } else {
        return -1;
    }
    if (*p != '\0' && !isBlank(*p)) return -1;

    p = skipBlanks(p);
    if (*p == '\0') {
        // The common four-field form.
        pos->halfMoveClock = 0;
        pos->moveNumber = 1;
    } else {
        int value = 0;
        if (!readNumber(&p, FEN_MAX_HALF_MOVE_CLOCK, &value)) return -1;
        pos->halfMoveClock = value;
        if (!isBlank(*p)) return -1;  // a sign, another character or the end of the text
        p = skipBlanks(p);
        // readNumber sees a sign as a number without digits and would return 0, so signs are
        // stopped here.
        if (*p == '-' || *p == '+') return -1;
        if (!readNumber(&p, FEN_MAX_MOVE_NUMBER, &value)) return -1;
        pos->moveNumber = value;
    }
    return isSoundPosition(pos) ? 0 : -1;
}

void writeFen(const Position* pos, char* out)
{
    initializeFen();
    char* o = out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece piece = pos->board[makeSquare(file, rank)];
            const char letter = piece >= 0 && piece < 16 ? char(pieceToFenChar[piece]) : 0;
            if (letter == 0) {
                ++empty;
                continue;
            }
            if (empty) *o++ = char('0' + empty);
            empty = 0;
            *o++ = letter;
        }
        if (empty) *o++ = char('0' + empty);
        if (rank) *o++ = '/';
    }
    *o++ = ' ';
    *o++ = pos->activeColor == WHITE ? 'w' : 'b';
    *o++ = ' ';
    if (pos->castlingRights & 15) {
        if (pos->castlingRights & WHITE_SHORT) *o++ = 'K';
        if (pos->castlingRights & WHITE_LONG) *o++ = 'Q';
        if (pos->castlingRights & BLACK_SHORT) *o++ = 'k';
        if (pos->castlingRights & BLACK_LONG) *o++ = 'q';
    } else {
        *o++ = '-';
    }
    *o++ = ' ';
    if (pos->enPassantSquare >= 0 && pos->enPassantSquare < 64) {
        *o++ = char('a' + fileOf(pos->enPassantSquare));
        *o++ = char('1' + rankOf(pos->enPassantSquare));
    } else {
        *o++ = '-';
    }
    // At most 81 characters precede the counters: 64 pieces, 7 slashes, 3 blanks, the side, 4
    // castling letters and 2 for en passant. Two blanks and two 11-character ints add 24, which
    // gives the 105 behind FEN_BUFFER_SIZE.
    std::snprintf(o, size_t(FEN_BUFFER_SIZE - (o - out)), " %i %i", pos->halfMoveClock, pos->moveNumber);
}

int setupFromFen(SearchThread* thread, const char* text)
{
    Position position;
    if (parseFen(text, &position) != 0) return -1;
    thread->ply = 0;
    thread->position = position;
    thread->nodeCount = 0;
    recalculatePosition(&thread->position);
    thread->transpositionTable = &auxTranspositionTable;
    thread->drawScore[WHITE] = thread->drawScore[BLACK] = 0;
    for (int ply = 0; ply < MAX_SEARCH_PLY; ++ply)
        for (auto& killer : thread->plyRecords[ply].killers) killer = NO_MOVE;
    thread->rootPosition = thread->position;
    return 0;
}

void setupFromPosition(SearchThread* thread, const Position* pos)
{
    thread->ply = 0;
    // Nothing is recalculated here, so *pos must already carry its derived fields.
    thread->position = *pos;
    thread->rootPosition = *pos;
}
