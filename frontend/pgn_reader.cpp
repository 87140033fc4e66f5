#include "frontend/pgn_reader.h"

#include <algorithm>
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

// A line ends at LF, CR LF or a lone CR (classic Mac files), as the game index reads it.
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

bool isLineStart(const char* text, std::size_t at) { return at == 0 || isLineEnd(text[at - 1]); }

constexpr const char* LINE_ENDS = "\r\n";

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

// The NAG text of the move a line is at, with its length and room, so that
// each NAG costs its own length however many the move has.
struct NagText {
    std::size_t length;
    std::size_t capacity;
};

// Several NAGs of one move are joined by one blank; a NAG before the first
// move of a line has no move to go with and is dropped, as is one that finds
// no memory.
void attachNag(MoveNode* current, NagText* held, const char* nag, std::size_t nagLength)
{
    if (current == nullptr) {
        return;
    }
    const std::size_t separator = current->nag != nullptr ? 1 : 0;
    const std::size_t needed = held->length + separator + nagLength + 1;
    if (needed > held->capacity) {
        const std::size_t capacity = std::max(needed, 2 * held->capacity);
        char* grown = static_cast<char*>(realloc(current->nag, capacity));
        if (grown == nullptr) {
            return;
        }
        current->nag = grown;
        held->capacity = capacity;
    }
    if (separator != 0) {
        current->nag[held->length++] = ' ';
    }
    memcpy(current->nag + held->length, nag, nagLength);
    held->length += nagLength;
    current->nag[held->length] = '\0';
}

// Hangs line behind last, the end of a chain of alternatives; returns the
// new end of the chain: the line's first move, or the last of the
// alternatives that were read inside the line and already hang on it.
MoveNode* hangVariation(MoveNode* last, MoveNode* line)
{
    last->variation = line;
    line->parent = last->parent;
    while (line->variation != nullptr) {
        line = line->variation;
    }
    return line;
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
            skipUntilAny(reader, reader->index, LINE_ENDS);
        } else if (c == '(') {
            ++level;
        } else if (c == ')') {
            --level;
        }
    }
}

// A game's text is its tag section, the lines from its start that are tag
// lines (a '[' after blanks and tabs), empty or escape lines, and then its
// movetext from the first other line on. The tag lines are copied into a
// heap text for the tag search, so that a tag quoted in a comment is no tag;
// returns the movetext's first character after its blanks, or null when the
// game has none.
const char* splitGameText(const char* text, char** tagLines)
{
    char* copy = static_cast<char*>(malloc(strlen(text) + 2));
    std::size_t copied = 0;
    const char* movetext = nullptr;
    for (const char* line = text; *line != '\0';) {
        const char* p = line + strspn(line, " \t");
        const std::size_t length = strcspn(p, LINE_ENDS);
        if (*p != '[' && *line != '%' && length > 0) {
            movetext = p;
            break;
        }
        if (*p == '[' && copy != nullptr) {
            memcpy(copy + copied, p, length);
            copied += length;
            copy[copied++] = '\n';
        }
        line = p + length;
        if (*line == '\r' && line[1] == '\n') {
            ++line;
        }
        if (*line != '\0') {
            ++line;
        }
    }
    if (copy != nullptr) {
        copy[copied] = '\0';
    }
    *tagLines = copy;
    return movetext;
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

// The tags from the tag section; returns the movetext's start, or null.
const char* readGameTags(const char* text, GameRecord* game)
{
    char* tagLines = nullptr;
    const char* movetextStart = splitGameText(text, &tagLines);
    for (int i = 0; i < GAME_TAG_COUNT; ++i) {
        // Without memory for the copy no tag is read, rather than one from the movetext.
        readTag(tagLines != nullptr ? tagLines : "", GAME_TAG_NAMES[i], gameTagField(game, i));
    }
    free(tagLines);
    return movetextStart;
}

}  // namespace

void readTag(const char* text, const char* tagName, char* field)
{
    field[0] = '\0';
    readTagValue(text, tagName, field);
}

void parseGameText(const char* text, GameRecord* game, MovesWanted movesWanted)
{
    const char* movetextStart = readGameTags(text, game);
    game->movetext = nullptr;
    game->firstMove = nullptr;
    if (movesWanted != nullptr && !movesWanted(game)) {
        return;
    }

    SearchThread* scratch = newScratchThread();
    if (scratch == nullptr) {
        return;
    }
    // The moves of a game whose FEN is refused belong to no position we know:
    // its movetext is kept, but not played.
    const bool known = loadGamePosition(scratch, game) == 0;
    const Position start = scratch->position;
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
    // The end of current's chain of alternatives, and current's NAG text: a
    // move with many of either is read in time linear in their number.
    MoveNode* lastAlternative = nullptr;
    NagText nagText{0, 0};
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
            char* comment = takeCommentText(reader, at, LINE_ENDS);
            trimWhitespace(comment);
            attachComment(current, comment);
            break;
        }
        // 3. An escape line.
        case '%':
            if (isLineStart(text, at)) {
                skipUntilAny(reader, at, LINE_ENDS);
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
                lastAlternative = hangVariation(lastAlternative, variation);
            }
            --reader->depth;
            break;
        // 5. The end of this variation.
        case ')': return first;
        // 6. A NAG, on the move before it.
        case '$': attachNag(current, &nagText, text + at, strcspn(text + at, " \t\r\n(){;")); break;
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
            lastAlternative = node;
            nagText = NagText{0, 0};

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
    hangVariation(last, line);
}

void stopOnIllegalMove(const char* token, Move move, const Position* position)
{
    printOut("### Illegal move: %s\n", token);
    printMoveAndScore(move);
    printBoardAndWait(position);
    fflush(stdout);
    exit(255);
}
