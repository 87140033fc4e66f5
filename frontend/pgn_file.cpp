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

// The scanner's state, packed into the int carried from chunk to chunk: the
// low bits hold PGN_SCAN_TEXT ... PGN_SCAN_COMMENT + k, the bits above what
// escape lines, ';' comments and the game start after a result need.
struct ScanState {
    int level;           // PGN_SCAN_TEXT ... PGN_SCAN_COMMENT + k
    int resultMatch;     // the part of a result token read so far (advanceResultMatch)
    int markMatch;       // bytes of a byte order mark read at a line start
    bool indented;       // a blank or CR read at a line start: a '%' there is no escape
    bool escapeLine;     // inside a line that starts with '%'
    bool restOfLine;     // inside a ';' comment
    bool tagLine;        // inside a line that starts with '['
    bool resultSeen;     // the game's result token read, outside comments and variations
    int variationDepth;  // '(' levels open; stays at its maximum once there
};

constexpr int LEVEL_BITS = 12;
constexpr int LEVEL_MAX = (1 << LEVEL_BITS) - 1;
constexpr int RESULT_MATCH_SHIFT = 12;  // 4 bits
constexpr int MARK_MATCH_SHIFT = 16;    // 2 bits
constexpr int INDENTED = 1 << 18;
constexpr int ESCAPE_LINE = 1 << 19;
constexpr int REST_OF_LINE = 1 << 20;
constexpr int TAG_LINE = 1 << 21;
constexpr int RESULT_SEEN = 1 << 22;
constexpr int DEPTH_SHIFT = 23;  // 7 bits
constexpr int DEPTH_MAX = 127;

ScanState unpackState(int state)
{
    ScanState s;
    s.level = state & LEVEL_MAX;
    s.resultMatch = (state >> RESULT_MATCH_SHIFT) & 15;
    // Two bytes at most, whatever the caller passes: the third ends the mark.
    s.markMatch = std::min((state >> MARK_MATCH_SHIFT) & 3, 2);
    s.indented = (state & INDENTED) != 0;
    s.escapeLine = (state & ESCAPE_LINE) != 0;
    s.restOfLine = (state & REST_OF_LINE) != 0;
    s.tagLine = (state & TAG_LINE) != 0;
    s.resultSeen = (state & RESULT_SEEN) != 0;
    s.variationDepth = (state >> DEPTH_SHIFT) & DEPTH_MAX;
    return s;
}

int packState(const ScanState& s)
{
    return s.level | s.resultMatch << RESULT_MATCH_SHIFT | s.markMatch << MARK_MATCH_SHIFT |
           (s.indented ? INDENTED : 0) | (s.escapeLine ? ESCAPE_LINE : 0) | (s.restOfLine ? REST_OF_LINE : 0) |
           (s.tagLine ? TAG_LINE : 0) | (s.resultSeen ? RESULT_SEEN : 0) | s.variationDepth << DEPTH_SHIFT;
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
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '(' || c == ')' || c == ';';
}

constexpr unsigned char BYTE_ORDER_MARK[3] = {0xEF, 0xBB, 0xBF};

// The bytes that do more in running text than end a result match: most
// bytes of a file are none of them.
constexpr std::array<bool, 256> TEXT_BYTE_MATTERS = [] {
    std::array<bool, 256> matters{};
    for (const unsigned char c : std::string_view("\n\r \t%;{}[()10-/2*")) {
        matters[c] = true;
    }
    return matters;
}();

// One byte inside a brace comment.
void scanCommentByte(ScanState* s, char c)
{
    switch (c) {
    case '\n': s->tagLine = false; break;
    case '\r':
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

// One byte outside comments; true when it starts a game.
bool scanTextByte(ScanState* s, char c)
{
    const bool lineStart = s->level != PGN_SCAN_TEXT;
    if (endsToken(c)) {
        if (isResultToken(s->resultMatch) && s->variationDepth == 0 && !s->tagLine) {
            s->resultSeen = true;
        }
        s->resultMatch = 0;
    } else {
        s->resultMatch = s->tagLine ? 0 : advanceResultMatch(s->resultMatch, c);
    }
    switch (c) {
    case '\n':
        if (s->level != PGN_SCAN_BLANK_LINE) {
            ++s->level;
        }
        s->indented = false;
        s->tagLine = false;
        return false;
    case '\r':
    case ' ': s->indented = lineStart; return false;
    case '%':
        // The reader passes over a line that starts with '%': its line feed
        // too, so the line changes nothing.
        if (lineStart && !s->indented) {
            s->escapeLine = true;
            return false;
        }
        break;
    case ';': s->restOfLine = true; break;
    case '{':
        // The reader passes over a tag line whole: a brace in a tag value
        // opens no comment.
        if (s->tagLine) break;
        leaveLineStart(s);
        s->level = PGN_SCAN_COMMENT;
        return false;
    case '[': {
        // A game starts after an empty line, or at a line start after the
        // last game's result (files joined without an empty line).
        const bool gameStart = s->level == PGN_SCAN_BLANK_LINE || (s->level == PGN_SCAN_LINE_START && s->resultSeen);
        s->tagLine = s->tagLine || lineStart;
        if (gameStart) {
            s->resultSeen = false;
            s->variationDepth = 0;
        }
        leaveLineStart(s);
        return gameStart;
    }
    case '(':
        if (!s->tagLine && s->variationDepth < DEPTH_MAX) {
            ++s->variationDepth;
        }
        break;
    case ')':
        if (!s->tagLine && s->variationDepth > 0 && s->variationDepth < DEPTH_MAX) {
            --s->variationDepth;
        }
        break;
    default: break;
    }
    leaveLineStart(s);
    return false;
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
    // The end is where the scan ended: the bytes the index covers, also for a
    // stream without a usable end position (a directory reports none).
    file->gameOffsets[file->gameCount] = offset + 1;
}

int scanPgnChunk(PgnFile* file, int state, const char* bytes, std::size_t length, PgnOffset offset)
{
    ScanState s = unpackState(state);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (s.escapeLine) {
            s.escapeLine = c != '\n';
            continue;
        }
        if (s.restOfLine) {
            if (c != '\r' && c != '\n') {
                continue;
            }
            s.restOfLine = false;
        }
        if (s.level == PGN_SCAN_TEXT && !TEXT_BYTE_MATTERS[static_cast<unsigned char>(c)]) {
            s.resultMatch = 0;
            continue;
        }
        if (s.level >= PGN_SCAN_COMMENT) {
            scanCommentByte(&s, c);
            continue;
        }
        // A byte order mark at a line start, as files joined with cat may
        // hold one at each file's start, is passed over.
        if (s.markMatch > 0) {
            if (static_cast<unsigned char>(c) == BYTE_ORDER_MARK[s.markMatch]) {
                s.markMatch = (s.markMatch + 1) % 3;
                continue;
            }
            s.markMatch = 0;
            leaveLineStart(&s);
        } else if (s.level != PGN_SCAN_TEXT && static_cast<unsigned char>(c) == BYTE_ORDER_MARK[0]) {
            s.markMatch = 1;
            continue;
        }
        if (scanTextByte(&s, c)) {
            recordGameStart(file, offset + PgnOffset(i));
        }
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

GameRecord* readPgnGame(PgnFile* file, PgnOffset n)
{
    char* text = readPgnGameText(file, n);
    if (text == nullptr) {
        return nullptr;
    }
    GameRecord* game = static_cast<GameRecord*>(calloc(1, sizeof(GameRecord)));
    if (game != nullptr) {
        initGameRecord(game);
        parseGameText(text, game);
    }
    free(text);
    return game;
}
