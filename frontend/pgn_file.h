#ifndef CORVINA_FRONTEND_PGN_FILE_H
#define CORVINA_FRONTEND_PGN_FILE_H

// A PGN file opened once and indexed by the offsets at which its games begin;
// games are then read by number, one seek and one read each.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "corvina.h"
#include "frontend/pgn_reader.h"

// Offsets are 64-bit in both builds, so files above 2 GiB index on i386 too.
using PgnOffset = std::int64_t;

struct PgnFile {
    PgnOffset* gameOffsets;  // entry i: the '[' of game i + 1; entry gameCount: length + 1
    PgnOffset capacity;      // entries allocated
    PgnOffset gameCount;
    FILE* stream;
};

constexpr PgnOffset PGN_INDEX_STEP = 1024;
constexpr std::size_t PGN_CHUNK_SIZE = 8192;

// Scanner states carried from chunk to chunk; PGN_SCAN_COMMENT + k is k
// further '{' deep inside a brace comment. Higher bits of the state hold what
// line ends, escape lines, ';' comments, tag lines and a game's result need;
// pass it on unchanged.
constexpr int PGN_SCAN_TEXT = 0;
constexpr int PGN_SCAN_LINE_START = 1;
constexpr int PGN_SCAN_BLANK_LINE = 2;
constexpr int PGN_SCAN_COMMENT = 3;

// The file opened for reading; null when it cannot be opened or is not a
// regular file (a directory opens, but holds no games to read).
FILE* openRegularFile(const char* path);
// 0, or -1 (no message) when the file cannot be opened, is not a regular
// file, or the index cannot be allocated.
int openPgnFile(PgnFile* file, const char* path);
void indexPgnFile(PgnFile* file);
// Runs the scanner over one chunk that starts at offset in the file; returns the new state.
int scanPgnChunk(PgnFile* file, int state, const char* bytes, std::size_t length, PgnOffset offset);
void closePgnFile(PgnFile* file);

// The trimmed text of game n (from 1), a heap text the caller frees; null when
// n is out of range or the text cannot be read.
char* readPgnGameText(PgnFile* file, PgnOffset n);
// A new heap record of game n (release with freeGameRecord); null when none.
// With movesWanted, only the games it takes have their moves read.
GameRecord* readPgnGame(PgnFile* file, PgnOffset n, MovesWanted movesWanted = nullptr);

#endif
