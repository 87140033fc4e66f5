// Large-file interfaces even in the i386 build: games beyond 2 GiB index too.
#define _FILE_OFFSET_BITS 64

#include "frontend/pgn_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "board/text_tools.h"
#include "frontend/game_record.h"
#include "frontend/pgn_reader.h"

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

namespace {

// The capacity grows before the count reaches it, so the entry for the end
// sentinel always exists. A game that finds no room is not recorded.
void recordGameStart(PgnFile* file, PgnOffset offset)
{
    if (file->gameCount + 1 == file->capacity) {
        const PgnOffset capacity = file->capacity + PGN_INDEX_STEP;
        if (static_cast<std::uint64_t>(capacity) > SIZE_MAX / sizeof(PgnOffset)) {
            return;
        }
        void* grown = realloc(file->gameOffsets, static_cast<std::size_t>(capacity) * sizeof(PgnOffset));
        if (grown == nullptr) {
            return;
        }
        file->gameOffsets = static_cast<PgnOffset*>(grown);
        file->capacity = capacity;
    }
    file->gameOffsets[file->gameCount++] = offset;
}

// How much of a line that starts with '[' reads as tags: '[' name "value"
// ']', with blanks around the parts, as often as the line holds them. Only a
// line that is that and nothing more (a ';' comment may end it) starts a game
// after movetext, so a stray '[' in movetext starts none.
enum TagForm : int {
    TAG_BROKEN,        // not a tag line
    TAG_OPENED,        // after '['
    TAG_NAME,          // inside the name
    TAG_BEFORE_VALUE,  // blanks after the name
    TAG_VALUE,         // inside the quoted value
    TAG_VALUE_ESCAPE,  // after a backslash in the value
    TAG_AFTER_VALUE,   // after the closing quote
    TAG_CLOSED,        // after ']': the line so far is tags
};

// The scanner's state, packed into the int carried from chunk to chunk: the
// low bits hold PGN_SCAN_TEXT ... PGN_SCAN_COMMENT + k, the bits above what
// line ends, escape lines, ';' comments, tag lines and the game start after
// a result need.
struct ScanState {
    int level;            // PGN_SCAN_TEXT ... PGN_SCAN_COMMENT + k
    int resultMatch;      // the part of a result token read so far (advanceResultMatch)
    int tagForm;          // inside a tag line: how far it reads as tags (TagForm)
    bool startPending;    // inside a tag line: a game starts at its '[' when it is a tag line
    int markMatch;        // bytes of a byte order mark read at a line start
    int carriageReturns;  // CRs read and not yet taken as line ends (two at most)
    bool indented;        // only blanks and tabs so far on the line: a '%' there is no escape
    bool escapeLine;      // inside a line that starts with '%'
    bool restOfLine;      // inside a ';' comment
    bool tagLine;         // inside a line that starts with '['
    bool afterTagLine;    // the last line (escape lines aside) started with '['
    bool resultSeen;      // the game's result token read, outside comments and variations
    int variationDepth;   // '(' levels open; stays at its maximum once there
};

constexpr int LEVEL_BITS = 11;
constexpr int LEVEL_MAX = (1 << LEVEL_BITS) - 1;
// A result match and a tag form are never needed at once: the bits are shared.
constexpr int MATCH_SHIFT = 11;  // 4 bits: the result match, or tag form + pending start
constexpr int START_PENDING = 8;
constexpr int MARK_MATCH_SHIFT = 15;       // 2 bits
constexpr int CARRIAGE_RETURN_SHIFT = 17;  // 2 bits
constexpr std::uint32_t INDENTED = 1u << 19;
constexpr std::uint32_t ESCAPE_LINE = 1u << 20;
constexpr std::uint32_t REST_OF_LINE = 1u << 21;
constexpr std::uint32_t TAG_LINE = 1u << 22;
constexpr std::uint32_t AFTER_TAG_LINE = 1u << 23;
constexpr std::uint32_t RESULT_SEEN = 1u << 24;
constexpr int DEPTH_SHIFT = 25;  // 7 bits
constexpr int DEPTH_MAX = 127;

ScanState unpackState(int state)
{
    const auto bits = static_cast<std::uint32_t>(state);
    ScanState s;
    s.level = int(bits & LEVEL_MAX);
    s.tagLine = (bits & TAG_LINE) != 0;
    const int match = int(bits >> MATCH_SHIFT) & 15;
    s.resultMatch = s.tagLine ? 0 : match;
    s.tagForm = s.tagLine ? match & 7 : TAG_BROKEN;
    s.startPending = s.tagLine && (match & START_PENDING) != 0;
    // Two bytes at most, whatever the caller passes: the third ends the mark.
    s.markMatch = std::min(int(bits >> MARK_MATCH_SHIFT) & 3, 2);
    s.carriageReturns = std::min(int(bits >> CARRIAGE_RETURN_SHIFT) & 3, 2);
    s.indented = (bits & INDENTED) != 0;
    s.escapeLine = (bits & ESCAPE_LINE) != 0;
    s.restOfLine = (bits & REST_OF_LINE) != 0;
    s.afterTagLine = (bits & AFTER_TAG_LINE) != 0;
    s.resultSeen = (bits & RESULT_SEEN) != 0;
    s.variationDepth = int(bits >> DEPTH_SHIFT) & DEPTH_MAX;
    return s;
}

int packState(const ScanState& s)
{
    const int match = s.tagLine ? s.tagForm | (s.startPending ? START_PENDING : 0) : s.resultMatch;
    const std::uint32_t bits = std::uint32_t(s.level) | std::uint32_t(match) << MATCH_SHIFT |
                               std::uint32_t(s.markMatch) << MARK_MATCH_SHIFT |
                               std::uint32_t(s.carriageReturns) << CARRIAGE_RETURN_SHIFT | (s.indented ? INDENTED : 0) |
                               (s.escapeLine ? ESCAPE_LINE : 0) | (s.restOfLine ? REST_OF_LINE : 0) |
                               (s.tagLine ? TAG_LINE : 0) | (s.afterTagLine ? AFTER_TAG_LINE : 0) |
                               (s.resultSeen ? RESULT_SEEN : 0) | std::uint32_t(s.variationDepth) << DEPTH_SHIFT;
    return static_cast<int>(bits);
}

// The result tokens 1-0, 0-1, 1/2-1/2 and * read as a trie: the match is the
// prefix read so far, numbered 1: "1", 2: "1-", 3: "1-0", 4: "0", 5: "0-",
// 6: "0-1", 7: "1/", 8: "1/2", 9: "1/2-", 10: "1/2-1", 11: "1/2-1/",
// 12: "1/2-1/2", 13: "*"; 0 for none. A byte that continues no prefix may
// begin one.
int advanceResultMatch(int match, char c)
{
    switch (c) {
    case '1': return match == 5 ? 6 : match == 9 ? 10 : 1;
    case '0': return match == 2 ? 3 : 4;
    case '-': return match == 1 ? 2 : match == 4 ? 5 : match == 8 ? 9 : 0;
    case '/': return match == 1 ? 7 : match == 10 ? 11 : 0;
    case '2': return match == 7 ? 8 : match == 11 ? 12 : 0;
    case '*': return 13;
    default: return 0;
    }
}

bool isResultToken(int match) { return match == 3 || match == 6 || match == 12 || match == 13; }

bool endsToken(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '{' || c == '}' || c == '(' || c == ')' || c == ';';
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int advanceTagForm(int form, char c)
{
    const bool blank = c == ' ' || c == '\t';
    switch (form) {
    case TAG_OPENED: return blank ? TAG_OPENED : isLetter(c) ? TAG_NAME : TAG_BROKEN;
    case TAG_NAME:
        return isLetter(c) || (c >= '0' && c <= '9') || c == '_' ? TAG_NAME
               : blank                                           ? TAG_BEFORE_VALUE
               : c == '"'                                        ? TAG_VALUE
                                                                 : TAG_BROKEN;
    case TAG_BEFORE_VALUE: return blank ? TAG_BEFORE_VALUE : c == '"' ? TAG_VALUE : TAG_BROKEN;
    case TAG_VALUE: return c == '\\' ? TAG_VALUE_ESCAPE : c == '"' ? TAG_AFTER_VALUE : TAG_VALUE;
    case TAG_VALUE_ESCAPE: return TAG_VALUE;
    case TAG_AFTER_VALUE: return blank ? TAG_AFTER_VALUE : c == ']' ? TAG_CLOSED : TAG_BROKEN;
    case TAG_CLOSED: return blank ? TAG_CLOSED : c == '[' ? TAG_OPENED : TAG_BROKEN;
    default: return TAG_BROKEN;
    }
}

constexpr unsigned char BYTE_ORDER_MARK[3] = {0xEF, 0xBB, 0xBF};

// The bytes that do more in running text than end a result match: most
// bytes of a file are none of them.
constexpr std::array<bool, 256> TEXT_BYTE_MATTERS = [] {
    std::array<bool, 256> matters{};
    for (const unsigned char c : std::string_view("\n \t%;{}[()10-/2*")) {
        matters[c] = true;
    }
    return matters;
}();

// One byte inside a brace comment; line ends do not matter there.
void scanCommentByte(ScanState* s, char c)
{
    switch (c) {
    case '\n':
    case ' ': break;
    case '{': s->level = std::min(s->level + 1, LEVEL_MAX); break;
    case '}': s->level = s->level <= PGN_SCAN_COMMENT ? PGN_SCAN_TEXT : s->level - 1; break;
    default:
        // Any other byte, '[' too, is comment text one level deep and
        // leaves the comment from deeper levels.
        if (s->level != PGN_SCAN_COMMENT) {
            s->level = PGN_SCAN_TEXT;
        }
        break;
    }
}

void leaveLineStart(ScanState* s)
{
    s->level = PGN_SCAN_TEXT;
    s->indented = false;
}

// The end of a line outside comments.
void endLine(ScanState* s)
{
    if (s->level != PGN_SCAN_BLANK_LINE) {
        ++s->level;
    }
    s->indented = false;
    s->afterTagLine = s->tagLine;
    s->tagLine = false;
    s->resultMatch = 0;
}

void startGame(ScanState* s)
{
    s->resultSeen = false;
    s->variationDepth = 0;
}

enum class LineStart { NONE, GAME, PENDING };

// One byte outside comments and tag lines; says whether a game starts at it,
// or may start there when its line turns out to be a tag line.
LineStart scanTextByte(ScanState* s, char c)
{
    const bool lineStart = s->level != PGN_SCAN_TEXT || s->indented;
    if (endsToken(c)) {
        if (isResultToken(s->resultMatch) && s->variationDepth == 0) {
            s->resultSeen = true;
        }
        s->resultMatch = 0;
    } else {
        s->resultMatch = advanceResultMatch(s->resultMatch, c);
    }
    switch (c) {
    case '\n': endLine(s); return LineStart::NONE;
    case ' ': s->indented = lineStart; return LineStart::NONE;
    case '\t':
        // A tab makes a line that is not empty, but a '[' after it still
        // opens a tag line, as the reader reads it.
        s->indented = lineStart;
        s->level = PGN_SCAN_TEXT;
        return LineStart::NONE;
    case '%':
        // The reader passes over a line that starts with '%': its line end
        // too, so the line changes nothing.
        if (lineStart && !s->indented) {
            s->escapeLine = true;
            return LineStart::NONE;
        }
        break;
    case ';': s->restOfLine = true; break;
    case '{':
        leaveLineStart(s);
        s->level = PGN_SCAN_COMMENT;
        return LineStart::NONE;
    case '[': {
        if (!lineStart) {
            break;
        }
        // A game starts after an empty line, or at a line start after the
        // last game's result (files joined without an empty line), or at a
        // tag line after a line that was none (a game without a result, text
        // before the first game).
        const bool gameStart = s->level == PGN_SCAN_BLANK_LINE || s->resultSeen;
        s->tagLine = true;
        s->tagForm = TAG_OPENED;
        s->startPending = !gameStart && !s->afterTagLine;
        leaveLineStart(s);
        if (gameStart) {
            startGame(s);
            return LineStart::GAME;
        }
        return s->startPending ? LineStart::PENDING : LineStart::NONE;
    }
    case '(':
        if (s->variationDepth < DEPTH_MAX) {
            ++s->variationDepth;
        }
        break;
    case ')':
        if (s->variationDepth > 0 && s->variationDepth < DEPTH_MAX) {
            --s->variationDepth;
        }
        break;
    default: break;
    }
    leaveLineStart(s);
    return LineStart::NONE;
}

// The game start that waits for its line's end, kept in the sentinel entry
// (which always exists) until the line proves a tag line.
void holdGameStart(PgnFile* file, PgnOffset offset)
{
    if (file->gameOffsets != nullptr) {
        file->gameOffsets[file->gameCount] = offset;
    }
}

// The end of a tag line: the game start it waited for is recorded when the
// whole line read as tags.
void endTagLine(PgnFile* file, ScanState* s)
{
    if (s->startPending && s->tagForm == TAG_CLOSED && file->gameOffsets != nullptr) {
        recordGameStart(file, file->gameOffsets[file->gameCount]);
        startGame(s);
    }
    s->startPending = false;
    endLine(s);
}

// One byte of the file, line ends all given as '\n'.
[[gnu::always_inline]] inline void scanByte(PgnFile* file, ScanState* s, char c, PgnOffset at)
{
    if (s->escapeLine) {
        s->escapeLine = c != '\n';
        return;
    }
    if (s->restOfLine) {
        if (c != '\n') {
            return;
        }
        s->restOfLine = false;
    }
    if (s->tagLine) {
        // A tag line is read whole: braces, parentheses and results in it
        // are tag text, as the reader takes them.
        if (c == '\n') {
            endTagLine(file, s);
        } else if (c == ';' && s->tagForm == TAG_CLOSED) {
            s->restOfLine = true;
        } else {
            s->tagForm = advanceTagForm(s->tagForm, c);
        }
        return;
    }
    if (s->level >= PGN_SCAN_COMMENT) {
        scanCommentByte(s, c);
        return;
    }
    // A byte order mark at a line start, as files joined with cat may
    // hold one at each file's start, is passed over.
    if (s->markMatch > 0) {
        if (static_cast<unsigned char>(c) == BYTE_ORDER_MARK[s->markMatch]) {
            s->markMatch = (s->markMatch + 1) % 3;
            return;
        }
        s->markMatch = 0;
        leaveLineStart(s);
    } else if (s->level != PGN_SCAN_TEXT && static_cast<unsigned char>(c) == BYTE_ORDER_MARK[0]) {
        s->markMatch = 1;
        return;
    }
    switch (scanTextByte(s, c)) {
    case LineStart::GAME: recordGameStart(file, at); break;
    case LineStart::PENDING: holdGameStart(file, at); break;
    case LineStart::NONE: break;
    }
}

// Line ends are LF, CR LF and a lone CR (classic Mac files); CRs just before
// an LF belong to its line end (CR CR LF, as a text-mode copy of a CR LF
// file leaves). They reach the scanner as one '\n' each.
void takeCarriageReturns(PgnFile* file, ScanState* s, char next, PgnOffset at)
{
    const int lineEnds = next == '\n' ? 0 : s->carriageReturns;
    s->carriageReturns = 0;
    for (int k = 0; k < lineEnds; ++k) {
        scanByte(file, s, '\n', at);
    }
}

// The end of the file ends its last line: CRs read last, a tag line.
void endPgnScan(PgnFile* file, int state)
{
    ScanState s = unpackState(state);
    takeCarriageReturns(file, &s, '\0', 0);
    if (s.tagLine) {
        endTagLine(file, &s);
    }
}

}  // namespace

FILE* openRegularFile(const char* path)
{
    FILE* stream = fopen(path, "rb");
    struct stat info {};
    if (stream != nullptr && (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))) {
        fclose(stream);
        return nullptr;
    }
    return stream;
}

int openPgnFile(PgnFile* file, const char* path)
{
    file->gameOffsets = static_cast<PgnOffset*>(malloc(PGN_INDEX_STEP * sizeof(PgnOffset)));
    file->capacity = PGN_INDEX_STEP;
    file->gameCount = 0;
    file->stream = openRegularFile(path);
    if (file->gameOffsets == nullptr || file->stream == nullptr) {
        // The callers do not close a file whose open failed.
        closePgnFile(file);
        return -1;
    }
    indexPgnFile(file);
    return 0;
}

void indexPgnFile(PgnFile* file)
{
    file->gameCount = 0;
    fseeko(file->stream, 0, SEEK_SET);
    int state = PGN_SCAN_BLANK_LINE;
    char buffer[PGN_CHUNK_SIZE];
    PgnOffset offset = 0;
    for (;;) {
        const std::size_t length = fread(buffer, 1, sizeof buffer, file->stream);
        state = scanPgnChunk(file, state, buffer, length, offset);
        offset += PgnOffset(length);
        if (length < sizeof buffer) {
            break;
        }
    }
    endPgnScan(file, state);
    // The end is where the scan ended: the bytes the index covers, also for a
    // stream without a usable end position (a directory reports none).
    file->gameOffsets[file->gameCount] = offset + 1;
}

int scanPgnChunk(PgnFile* file, int state, const char* bytes, std::size_t length, PgnOffset offset)
{
    ScanState s = unpackState(state);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        // Two are enough: a second line end already makes an empty line.
        if (c == '\r') {
            s.carriageReturns = std::min(s.carriageReturns + 1, 2);
            continue;
        }
        if (s.carriageReturns > 0) {
            takeCarriageReturns(file, &s, c, offset + PgnOffset(i));
        }
        // Most bytes of a file are plain text: they only end a result match.
        // (Escape lines and ';' comments pass them over all the same.)
        if (s.level == PGN_SCAN_TEXT && !s.indented && !s.tagLine &&
            !TEXT_BYTE_MATTERS[static_cast<unsigned char>(c)]) {
            s.resultMatch = 0;
            continue;
        }
        scanByte(file, &s, c, offset + PgnOffset(i));
    }
    return packState(s);
}

void closePgnFile(PgnFile* file)
{
    free(file->gameOffsets);
    file->gameOffsets = nullptr;
    file->capacity = 0;
    file->gameCount = 0;
    if (file->stream != nullptr) {
        fclose(file->stream);
        file->stream = nullptr;
    }
}

char* readPgnGameText(PgnFile* file, PgnOffset n)
{
    if (n < 1 || n > file->gameCount || file->gameOffsets == nullptr || file->stream == nullptr) {
        return nullptr;
    }
    const PgnOffset start = file->gameOffsets[n - 1];
    PgnOffset length = file->gameOffsets[n] - 1 - start;
    if (length < 0) {
        length = 0;
    }
    if (static_cast<std::uint64_t>(length) >= SIZE_MAX) {
        return nullptr;
    }
    char* text = static_cast<char*>(malloc(static_cast<std::size_t>(length) + 1));
    if (text == nullptr) {
        return nullptr;
    }
    std::size_t got = 0;
    if (fseeko(file->stream, off_t(start), SEEK_SET) == 0) {
        got = fread(text, 1, static_cast<std::size_t>(length), file->stream);
    }
    text[got] = '\0';
    trimWhitespace(text);
    return text;
}

GameRecord* readPgnGame(PgnFile* file, PgnOffset n, MovesWanted movesWanted)
{
    char* text = readPgnGameText(file, n);
    if (text == nullptr) {
        return nullptr;
    }
    GameRecord* game = static_cast<GameRecord*>(calloc(1, sizeof(GameRecord)));
    if (game != nullptr) {
        initGameRecord(game);
        parseGameText(text, game, movesWanted);
    }
    free(text);
    return game;
}
