#include "frontend/pgn_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/output.h"
#include "board/text_tools.h"
#include "frontend/game_record.h"
#include "frontend/san.h"
#include "frontend/text_format.h"
#include "search/coordination.h"
#include "search/iterative_deepening.h"

namespace {

constexpr const char* MOVE_START_CHARACTERS = "KQRBNOabcdefgh";

bool isLineStart(const char* text, std::size_t at) { return at == 0 || text[at - 1] == '\n'; }

// Castling written with zeros ("0-0", "0-0-0"), told apart from the results
// "0-1" and "1-0" and from the digits of a move number.
bool isZeroCastling(const char* text, std::size_t at)
{
    const bool standsAlone = at == 0 || isWhitespace(text[at - 1]) || text[at - 1] == '.' || text[at - 1] == '(' ||
                             text[at - 1] == ')' || text[at - 1] == '}';
    return standsAlone && text[at] == '0' && text[at + 1] == '-' && text[at + 2] == '0';
}

bool isMoveStart(const char* text, std::size_t at)
{
    const char c = text[at];
    return (c != '\0' && strchr(MOVE_START_CHARACTERS, c) != nullptr) || isZeroCastling(text, at);
}

// The characters that end a move token once its move is read; a comment,
// variation or NAG may follow a move without a blank.
bool endsMoveToken(char c)
{
    return c == '\0' || c == ')' || c == '(' || c == '{' || c == ';' || c == '$' || isWhitespace(c);
}

// Line breaks in a comment are read as blanks: a writer that wraps its lines
// may break a comment anywhere, and the comment must read back the same.
void joinCommentLines(char* comment)
{
    char* out = comment;
    for (const char* in = comment; *in != '\0'; ++in) {
        if (*in == '\r' && in[1] == '\n') {
            ++in;
        }
        *out++ = *in == '\r' || *in == '\n' ? ' ' : *in;
    }
    *out = '\0';
}

// A later comment on the same move replaces an earlier one; a comment before
// the first move of a line has no move to go with and is dropped.
void attachComment(MoveNode* current, char* comment)
{
    if (current == nullptr) {
        free(comment);
        return;
    }
    free(current->comment);
    current->comment = comment;
}

// Several NAGs of one move are joined by one blank.
void attachNag(MoveNode* current, char* nag)
{
    if (current == nullptr) {
        free(nag);
        return;
    }
    if (current->nag == nullptr) {
        current->nag = nag;
        return;
    }
    const std::size_t oldLength = strlen(current->nag);
    const std::size_t newLength = strlen(nag);
    char* joined = static_cast<char*>(malloc(oldLength + 1 + newLength + 1));
    if (joined != nullptr) {
        memcpy(joined, current->nag, oldLength);
        joined[oldLength] = ' ';
        memcpy(joined + oldLength + 1, nag, newLength + 1);
        free(current->nag);
        current->nag = joined;
    }
    free(nag);
}

// Moves the index to the character that ends the text from `at` at the first
// of the delimiters, or to the NUL.
void skipUntilAny(MovetextReader* reader, std::size_t at, const char* delimiters)
{
    reader->index = at + strcspn(reader->text + at, delimiters);
}

// Passes over a variation whose '(' was just read, with the variations and
// comments inside it, up to its ')' or the end of the text.
// A copy of the comment text after the opening character at "at", up to one
// of the delimiters; the reader goes on from the delimiter.
char* takeCommentText(MovetextReader* reader, std::size_t at, const char* delimiters)
{
    char* comment = copyUntilAny(reader->text + at + 1, delimiters);
    reader->index = at + 1 + strlen(comment);
    return comment;
}

void skipVariation(MovetextReader* reader)
{
    int level = 1;
    while (level > 0) {
        const char c = reader->text[reader->index];
        if (c == '\0') {
            return;
        }
        ++reader->index;
        if (c == '{') {
            skipUntilAny(reader, reader->index, "}");
        } else if (c == ';') {
            skipUntilAny(reader, reader->index, "\n");
        } else if (c == '(') {
            ++level;
        } else if (c == ')') {
            --level;
        }
    }
}

// The start of the movetext: the first line after the tag section that is
// neither a tag line, nor empty, nor an escape line; null when there is none.
const char* findMovetextStart(const char* text)
{
    const char* line = text;
    while (*line != '\0') {
        const char* p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r') {
            ++p;
        }
        const bool skipped = *p == '[' || *p == '\n' || (*line == '%');
        if (!skipped) {
            return *p == '\0' ? nullptr : p;
        }
        const char* end = strchr(p, '\n');
        if (end == nullptr) {
            return nullptr;
        }
        line = end + 1;
    }
    return nullptr;
}

void readTagValue(const char* text, const char* tagName, char* field)
{
    const std::size_t nameLength = strlen(tagName);
    const char* match = text;
    // "[White" must not match "[WhiteElo": the name ends at a blank or the quote.
    while ((match = strchr(match, '[')) != nullptr) {
        if (strncmp(match + 1, tagName, nameLength) == 0) {
            const char after = match[1 + nameLength];
            if (after == ' ' || after == '\t' || after == '"') {
                break;
            }
        }
        ++match;
    }
    if (match == nullptr) {
        return;
    }
    // The value stays on its tag's line: a malformed tag never takes the next one's.
    const std::size_t lineLength = strcspn(match, "\r\n");
    const char* quote = static_cast<const char*>(memchr(match, '"', lineLength));
    if (quote == nullptr) {
        return;
    }
    const char* close = quote;
    const char* lineEnd = match + lineLength;
    while (close + 1 < lineEnd && !(close[0] == '"' && close[1] == ']')) {
        ++close;
    }
    if (close + 1 >= lineEnd || close == quote) {
        return;
    }
    std::size_t length = static_cast<std::size_t>(close - (quote + 1));
    if (length > GAME_TAG_SIZE - 1) {
        length = GAME_TAG_SIZE - 1;
    }
    memcpy(field, quote + 1, length);
    field[length] = '\0';
}

MoveNode* parseMovetextWith(const char* text, const Position* start, SearchThread* scratch)
{
    MovetextReader reader{text, 0, 0, scratch};
    setupFromPosition(scratch, start);
    resetSearchThread(scratch);
    return parseMovetext(&reader, start);
}

}  // namespace

void readTag(const char* text, const char* tagName, char* field)
{
    field[0] = '\0';
    readTagValue(text, tagName, field);
}

void parseGameText(const char* text, GameRecord* game)
{
    for (int i = 0; i < GAME_TAG_COUNT; ++i) {
        readTag(text, GAME_TAG_NAMES[i], gameTagField(game, i));
    }
    game->movetext = nullptr;
    game->firstMove = nullptr;

    SearchThread* scratch = newScratchThread();
    if (scratch == nullptr) {
        return;
    }
    // The moves of a game whose FEN is refused belong to no position we know:
    // its movetext is kept, but not played.
    const bool known = loadGamePosition(scratch, game) == 0;
    const Position start = scratch->position;
    const char* movetextStart = findMovetextStart(text);
    if (movetextStart != nullptr) {
        game->movetext = strdup(movetextStart);
        if (game->movetext != nullptr) {
            trimWhitespace(game->movetext);
            if (known) {
                game->firstMove = parseMovetextWith(game->movetext, &start, scratch);
            }
        }
    }
    free(scratch);
}

MoveNode* parseMovetextAt(const char* text, const Position* start)
{
    SearchThread* scratch = newScratchThread();
    if (scratch == nullptr) {
        return nullptr;
    }
    MoveNode* first = parseMovetextWith(text, start, scratch);
    free(scratch);
    return first;
}

// Each line keeps its own position; the one scratch thread makes the moves
// and is back at ply 0 after each, so a line may hold any number of moves.
// A variation's first move gets its parent when it is made, not when the line
// is hung up, so that the alternatives read inside the line inherit it.
MoveNode* parseMovetext(MovetextReader* reader, const Position* start, MoveNode* parent)
{
    const char* const text = reader->text;
    Position line = *start;
    MoveNode* first = nullptr;
    MoveNode* current = nullptr;
    for (;;) {
        const std::size_t at = reader->index;
        const char c = text[at];
        // 1. The end of the text.
        if (c == '\0') {
            // The index stays on the NUL, so the levels above stop here too.
            return first;
        }
        reader->index = at + 1;
        switch (c) {
        // 2. Comments, brace and rest-of-line, on the move before them.
        case '{': {
            char* comment = takeCommentText(reader, at, "}");
            joinCommentLines(comment);
            attachComment(current, comment);
            break;
        }
        case ';': {
            char* comment = takeCommentText(reader, at, "\r\n");
            trimWhitespace(comment);
            attachComment(current, comment);
            break;
        }
        // 3. An escape line.
        case '%':
            if (isLineStart(text, at)) {
                skipUntilAny(reader, at, "\n");
            }
            break;
        // 4. A variation: an alternative to the move before it, read from
        // the position before that move.
        case '(':
            // A variation before the first move of its line has no move to
            // replace; it is passed over whole, so that its ')' does not end
            // this line.
            if (current == nullptr) {
                skipVariation(reader);
                break;
            }
            if (reader->depth >= PGN_MAX_VARIATION_DEPTH) {
                printOut("### Variation nested deeper than %d levels skipped\n", PGN_MAX_VARIATION_DEPTH);
                skipVariation(reader);
                break;
            }
            ++reader->depth;
            if (MoveNode* variation = parseMovetext(reader, &current->position, current->parent);
                variation != nullptr) {
                appendVariation(current, variation);
            }
            --reader->depth;
            break;
        // 5. The end of this variation.
        case ')': return first;
        // 6. A NAG, on the move before it.
        case '$': attachNag(current, copyUntilAny(text + at, " \t\r\n(){;")); break;
        // 7. A move: legal or the end of the program; its node, then the
        // position after it for the next move.
        default: {
            // The old "e.p." after an en-passant capture is a mark, not a move.
            if (strncmp(text + at, "e.p.", 4) == 0) {
                reader->index = at + 4;
                break;
            }
            if (!isMoveStart(text, at)) {
                break;
            }
            const Move move = parseSan(text + at, &line);
            if (!isLegalMove(line, move)) {
                stopOnIllegalMove(text + at, move, &line);
            }
            MoveNode* node = newMoveNode(&line, current != nullptr ? current : parent);
            if (node == nullptr) {
                return first;
            }
            node->from = getFrom(move);
            node->to = getTo(move);
            node->promotion = getPromotion(move);
            if (current != nullptr) {
                current->next = node;
            } else {
                first = node;
            }
            current = node;

            SearchThread* scratch = reader->scratch;
            setupFromPosition(scratch, &line);
            playMove(scratch, move);
            if (scratch->position.activeColor == WHITE) {
                scratch->position.moveNumber++;
            }
            line = scratch->position;
            while (!endsMoveToken(text[reader->index])) {
                ++reader->index;
            }
            break;
        }
        }
    }
}

void appendVariation(MoveNode* node, MoveNode* line)
{
    if (node == nullptr || line == nullptr) {
        return;
    }
    MoveNode* last = node;
    while (last->variation != nullptr) {
        last = last->variation;
    }
    last->variation = line;
    line->parent = last->parent;
}

void stopOnIllegalMove(const char* token, Move move, const Position* position)
{
    printOut("### Illegal move: %s\n", token);
    printMoveAndScore(move);
    printBoardAndWait(position);
    fflush(stdout);
    exit(255);
}
