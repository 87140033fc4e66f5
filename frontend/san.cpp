/*
 * Translates between SAN text and moves in both directions. For reading, parseSan cuts one token
 * out of the running text and hands it to the castling, piece or pawn parser by its first
 * character; these find the origin square from the position but leave the final legality test to
 * the caller. For writing, moveToSan tests the move, plays it on the thread to find the check or
 * mate mark, takes it back, and then asks getSanAmbiguity how much of the origin square the text
 * needs.
 */
#include "frontend/san.h"

#include <cstdio>
#include <cstring>

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/text_tools.h"
#include "frontend/search_output.h"

// Must be filled before moveToSan runs: a zero entry becomes an empty string, and "Nf3" would come
// out as "f3".
std::array<char, 16> sanPieceLetters{};

namespace {

// The square named by a file letter and a rank digit; NO_SQUARE for anything else.
Square squareFromText(char file, char rank)
{
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') {
        return NO_SQUARE;
    }
    return makeSquare(file - 'a', rank - '1');
}

// '=' is not in the list, so "e8=Q+" is cut to "e8=Q" and keeps its promotion.
bool endsSanToken(char c)
{
    // '{', '(', ';' and '$' also end a token, so that a comment, variation or
    // NAG written without a blank before it is not read as part of the move.
    return c == '\0' || c == '+' || c == '#' || c == '!' || c == '?' || c == ')' || c == '(' || c == '{' || c == ';' ||
           c == '$' || isWhitespace(c);
}

// Any letter but those of rook, bishop and knight, in either case, counts as a queen.
int promotionFromLetter(char c)
{
    switch (c) {
    case 'R':
    case 'r': return ROOK;
    case 'B':
    case 'b': return BISHOP;
    case 'N':
    case 'n': return KNIGHT;
    default: return QUEEN;
    }
}

// strchr also finds the terminating NUL of its string, hence the separate test for it.
bool isPromotionLetter(char c) { return c != '\0' && strchr("QRBNqrbn", c) != nullptr; }

}  // namespace

// Case decides between bishop and pawn: "Bxc3" goes to the piece parser, "bxc3" to the pawn
// parser. At most 15 characters are copied, so the copy always has room for its NUL.
Move parseSan(const char* token, const Position* position)
{
    char copy[SAN_TOKEN_SIZE];
    std::size_t n = 0;
    while (n + 1 < SAN_TOKEN_SIZE && !endsSanToken(token[n])) {
        copy[n] = token[n];
        ++n;
    }
    copy[n] = '\0';
    switch (copy[0]) {
    case 'K': return parseSanPieceMove(position, copy, KING);
    case 'Q': return parseSanPieceMove(position, copy, QUEEN);
    case 'R': return parseSanPieceMove(position, copy, ROOK);
    case 'B': return parseSanPieceMove(position, copy, BISHOP);
    case 'N': return parseSanPieceMove(position, copy, KNIGHT);
    case 'O':
    case '0': return parseSanCastling(position, copy);
    default:
        if (copy[0] >= 'a' && copy[0] <= 'h') {
            return parseSanPawnMove(position, copy);
        }
        return NO_MOVE;
    }
}

// Castling written with zeros, as some programs do, is read like the letters.
Move parseSanCastling(const Position* position, const char* token)
{
    // The king goes from e1 (4) to g1 (6) or c1 (2), for Black from e8 (60) to g8 (62) or c8 (58).
    // Whether castling is allowed is not tested here.
    const Square base = position->activeColor == WHITE ? 0 : 56;
    const bool kingside = strcmp(token, "O-O") == 0 || strcmp(token, "0-0") == 0;
    return composeSimpleMove(base + 4, kingside ? base + 6 : base + 2);
}

// The last two characters are the target, and what lies between them and the piece letter is a
// hint about the origin. "Nbxd7" gives target d7 and origin file b; the 'x' matches neither range
// and is passed over.
Move parseSanPieceMove(const Position* position, const char* token, int pieceCode)
{
    const int n = int(strlen(token));
    if (n < 3) {
        return NO_MOVE;
    }
    const Square target = squareFromText(token[n - 2], token[n - 1]);
    if (target == NO_SQUARE) {
        return NO_MOVE;
    }
    int originFile = -1;
    int originRank = -1;
    for (int i = 1; i <= n - 3; ++i) {
        if (token[i] >= 'a' && token[i] <= 'h') {
            originFile = token[i] - 'a';
        } else if (token[i] >= '1' && token[i] <= '8') {
            originRank = token[i] - '1';
        }
    }
    // A full origin square, as in "Qh4e1", needs no search; whether such a piece stands there is
    // left to the legality test.
    if (originFile >= 0 && originRank >= 0) {
        return composeSimpleMove(makeSquare(originFile, originRank), target);
    }
    const Color side = position->activeColor;
    // Pieces of the wanted kind and colour that reach the target over the present occupancy; a
    // file or rank hint then narrows them.
    Bitboard candidates = getAttackers(position, target, side, position->allPieces) &
                          position->pieceBitboards[pieceCode + side];
    if (originFile >= 0) {
        candidates &= fileMask[originFile];
    } else if (originRank >= 0) {
        candidates &= rankMask[originRank];
    }
    if (candidates == 0) {
        return NO_MOVE;
    }
    // A pinned candidate gives way to the next one; the last is left to the
    // caller's legality test.
    for (;;) {
        const Square origin = popHighestSquare(&candidates);
        const Move move = composeSimpleMove(origin, target);
        if (candidates == 0 || isLegalMove(*position, move)) {
            return move;
        }
    }
}

Move parseSanPawnMove(const Position* position, const char* token)
{
    const int n = int(strlen(token));
    if (n < 2) {
        return NO_MOVE;
    }
    const int dir = position->activeColor == WHITE ? 8 : -8;
    Square origin;
    Square target;
    int targetEnd;
    if (n >= 4 && token[1] == 'x') {
        target = squareFromText(token[2], token[3]);
        if (target == NO_SQUARE || token[0] < 'a' || token[0] > 'h') {
            return NO_MOVE;
        }
        // A capture names its origin file, and the origin rank is one step back from the target:
        // White's "exd5" starts on e4. En passant is read the same way.
        origin = makeSquare(token[0] - 'a', rankOf(target)) - dir;
        targetEnd = 4;
    } else {
        target = squareFromText(token[0], token[1]);
        if (target == NO_SQUARE) {
            return NO_MOVE;
        }
        // One step back first, then a second if that square is empty: White's "e4" (28) looks at
        // e3 (20) and, finding it empty, takes e2 (12). The range test comes first because a
        // target on the mover's own first rank would index outside the board.
        origin = target - dir;
        if (origin >= 0 && origin < 64 && position->board[origin] == NO_PIECE) {
            origin -= dir;
        }
        targetEnd = 2;
    }
    if (origin < 0 || origin >= 64) {
        return NO_MOVE;
    }
    // "e8=Q" and, as many programs write it, "e8Q" or "e8q".
    int promotion = 0;
    if (n >= 4 && token[n - 2] == '=') {
        promotion = promotionFromLetter(token[n - 1]);
    } else if (n == targetEnd + 1 && isPromotionLetter(token[targetEnd])) {
        promotion = promotionFromLetter(token[targetEnd]);
    }
    return composeMove(origin, target, promotion);
}

// Must see the position before the move, with the mover still on its origin square. Only other
// pieces that could legally make the move count, so a pinned twin adds nothing to the text.
int getSanAmbiguity(SearchThread* thread, Move move)
{
    const Position& position = thread->position;
    const Square from = getFrom(move);
    const Square to = getTo(move);
    const int piece = position.board[from];
    Bitboard candidates = getAttackers(&position, to, position.activeColor, position.allPieces) &
                          position.pieceBitboards[piece] & ~(Bitboard(1) << from);
    int ambiguity = 0;
    while (candidates != 0) {
        const Square other = popHighestSquare(&candidates);
        if (isLegalMove(position, composeMove(other, to, getPromotion(move)))) {
            ambiguity |= SAN_AMBIGUOUS;
            if (fileOf(other) == fileOf(from)) {
                ambiguity |= SAN_SAME_FILE;
            }
            if (rankOf(other) == rankOf(from)) {
                ambiguity |= SAN_SAME_RANK;
            }
        }
    }
    return ambiguity;
}

void moveToSan(SearchThread* thread, Move move, char* out)
{
    const Square from = getFrom(move);
    const Square to = getTo(move);
    const int promotion = getPromotion(move);
    char fromName[3];
    char target[8];
    formatSquare(from, fromName);
    formatSquare(to, target);
    // The test comes before playMove, so an illegal move is never played on the thread.
    if (!isLegalMove(thread->position, move)) {
        snprintf(out, SAN_TEXT_SIZE, "(illegal move: %s-%s)", fromName, target);
        return;
    }

    const char* check = "";
    playMove(thread, move);
    // Replies are generated only when the side now to move is in check; a stalemate therefore gets
    // no mark.
    if (!isNotInCheck(thread->position)) {
        MovePicker replies;
        generateLegalMoves(*thread, replies);
        check = replies.count == 0 ? "#" : "+";
    }
    unmakeMove(thread);

    // Read after the move is taken back: the mover is on its origin square again, and a captured
    // piece on the target.
    const Position& position = thread->position;
    const int kind = pieceType(position.board[from]);
    char letter[2] = "";
    char origin[3] = "";
    const char* capture = "";
    char promotionText[3] = "";
    if (kind == PAWN) {
        // A change of file marks a pawn capture, which covers en passant too, where the target
        // square is empty.
        if (fileOf(from) != fileOf(to)) {
            capture = "x";
            origin[0] = fromName[0];
        }
        if (promotion != 0) {
            promotionText[0] = '=';
            promotionText[1] = sanPieceLetters[promotion];
        }
    } else if (kind == KING && squareDistance[from][to] > 1) {
        // Castling replaces the target name; the piece letter and origin stay empty, and a check
        // mark can still follow.
        snprintf(target, sizeof target, "%s", fileOf(to) == 6 ? "O-O" : "O-O-O");
    } else {
        letter[0] = sanPieceLetters[kind];
        if (position.board[to] != NO_PIECE) {
            capture = "x";
        }
        // Rooks on a1 and f1 give "Rad1", since the file tells them apart; rooks on a1 and a5 give
        // "R1a3", since only the rank does. With one rival on the file and one on the rank, the
        // full square is written, as in "Qh4e1". Rivals sharing neither also get the file letter.
        const int ambiguity = getSanAmbiguity(thread, move);
        if ((ambiguity & SAN_AMBIGUOUS) == 0) {
        } else if (ambiguity == (SAN_AMBIGUOUS | SAN_SAME_FILE | SAN_SAME_RANK)) {
            snprintf(origin, sizeof origin, "%s", fromName);
        } else if (ambiguity == (SAN_AMBIGUOUS | SAN_SAME_FILE)) {
            origin[0] = fromName[1];
        } else {
            origin[0] = fromName[0];
        }
    }
    snprintf(out, SAN_TEXT_SIZE, "%s%s%s%s%s%s", letter, origin, capture, target, promotionText, check);
}
