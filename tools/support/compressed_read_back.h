#ifndef CORVINA_TOOLS_SUPPORT_COMPRESSED_READ_BACK_H
#define CORVINA_TOOLS_SUPPORT_COMPRESSED_READ_BACK_H

// A compressed table file read back through the engine's own decoder, block
// by block, against the uncompressed bytes it was made from; and the whole
// of an uncompressed file read into memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tablebase/block_decoder.h"
#include "tablebase/compressed_file.h"

// Appends the file's bytes to data; false when it cannot be opened or read.
inline bool readWholeFile(const char* name, std::vector<std::uint8_t>& data)
{
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return false;
    std::uint8_t chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

struct CompressedReadBack {
    std::FILE* file = nullptr;
    CompressedTable* table = nullptr;
    DecodeState* state = nullptr;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(TB_BLOCK_SIZE + DECODE_OUTPUT_SLACK);
};

// Reads the table's header from file, which the read-back closes; the
// decoder's first non-zero code.
inline int openReadBack(CompressedReadBack* back, std::FILE* file)
{
    back->file = file;
    const int code = openCompressedTable(&back->table, file);
    return code != 0 ? code : newDecodeState(&back->state, TB_BLOCK_SIZE);
}

// Reads one block as the engine does (its checksum too) and compares it with
// its bytes of data: the reader's first non-zero code, or 0 with *same set.
inline int expandAndCompare(CompressedReadBack* back, int block, const std::vector<std::uint8_t>& data, bool* same)
{
    *same = false;
    int size = 0;
    const int code = readCompressedBlock(back->state, back->table, back->file, block, back->block.data(), &size);
    if (code == 0)
        *same = std::memcmp(back->block.data(), data.data() + std::size_t(block) * TB_BLOCK_SIZE, std::size_t(size)) ==
                0;
    return code;
}

inline void closeReadBack(CompressedReadBack* back)
{
    std::free(back->state);
    std::free(back->table);
    if (back->file != nullptr) std::fclose(back->file);
    *back = CompressedReadBack{};
}

#endif
