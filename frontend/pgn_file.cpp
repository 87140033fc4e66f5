// Large-file interfaces even in the i386 build: games beyond 2 GiB index too.
#define _FILE_OFFSET_BITS 64

#include "frontend/pgn_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

constexpr unsigned char BYTE_ORDER_MARK[3] = {0xEF, 0xBB, 0xBF};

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
        std::size_t skip = 0;
        // A UTF-8 byte order mark does not hide a game at the start of the file.
        if (offset == 0 && length >= 3 && memcmp(buffer, BYTE_ORDER_MARK, 3) == 0) {
            skip = 3;
        }
        state = scanPgnChunk(file, state, buffer + skip, length - skip, offset + PgnOffset(skip));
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
    int s = state;
    for (std::size_t i = 0; i < length; ++i) {
        switch (bytes[i]) {
        case '\n':
            if (s == PGN_SCAN_TEXT || s == PGN_SCAN_LINE_START) {
                ++s;
            }
            break;
        case '\r':
        case ' ': break;
        case '{': s = s < PGN_SCAN_COMMENT ? PGN_SCAN_COMMENT : s + 1; break;
        case '}': s = s <= PGN_SCAN_COMMENT ? PGN_SCAN_TEXT : s - 1; break;
        case '[':
            if (s == PGN_SCAN_BLANK_LINE) {
                recordGameStart(file, offset + PgnOffset(i));
                s = PGN_SCAN_TEXT;
            } else if (s != PGN_SCAN_COMMENT) {
                s = PGN_SCAN_TEXT;
            }
            break;
        default:
            if (s != PGN_SCAN_COMMENT) {
                s = PGN_SCAN_TEXT;
            }
            break;
        }
    }
    return s;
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
