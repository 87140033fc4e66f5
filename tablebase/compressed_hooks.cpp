// What registration and the block cache ask of compressed files, answered by
// the reader (tablebase/compressed_file.h) and the block decoder.
#include "tablebase/compressed_hooks.h"

#include <cstdlib>

#include "tablebase/block_decoder.h"
#include "tablebase/compressed_file.h"

bool compressedReaderPresent() { return true; }

void freeCompressedTable(CompressedTable* table) { std::free(table); }

int compressedBlockSize(const CompressedTable* table) { return table->blockSize; }

// The blocks before the last are full; a two-byte table counts entries of
// two bytes each.
std::uint64_t compressedEntryCount(const CompressedTable* table, int entrySize)
{
    const std::uint64_t fullBlocks = std::uint64_t(table->blockCount - 1);
    const std::uint64_t blockSize = std::uint64_t(table->blockSize);
    const std::uint64_t last = std::uint64_t(table->lastBlockSize);
    if (entrySize == 2) {
        return last / 2 + fullBlocks * (blockSize / 2);
    }
    return blockSize * fullBlocks + last;
}

void freeDecodeState(DecodeState* state) { std::free(state); }

int loadedBlockSize(const DecodeState* state) { return state->expectedSize; }
