// Stand-ins until the compressed reader is built in: a compressed file that
// opens is registered without reading its header, and reading a block of it
// fails like a read error, which drops the file again.
#include "tablebase/compressed_hooks.h"

#include <cstdlib>

#include "tablebase/memory.h"

struct CompressedTable {
    int unused;
};
struct DecodeState {
    int unused;
};

namespace {

constexpr int STAND_IN_READ_ERROR = 2;  // kind "read error"
constexpr int STAND_IN_BLOCK_SIZE = 8192;

} // namespace

bool compressedReaderPresent() { return false; }

int openCompressedTable(CompressedTable** out, std::FILE*)
{
    *out = static_cast<CompressedTable*>(allocTablebaseMemory(sizeof(CompressedTable)));
    return 0;
}

void freeCompressedTable(CompressedTable* table) { std::free(table); }

int compressedBlockSize(const CompressedTable*) { return STAND_IN_BLOCK_SIZE; }

std::uint64_t compressedEntryCount(const CompressedTable*, int) { return 0; }

int newDecodeState(DecodeState** out, int)
{
    *out = static_cast<DecodeState*>(allocTablebaseMemory(sizeof(DecodeState)));
    return 0;
}

void freeDecodeState(DecodeState* state) { std::free(state); }

int initDecodeState(DecodeState*, int, std::uint8_t*) { return STAND_IN_READ_ERROR; }

int loadCompressedBlock(DecodeState*, const CompressedTable*, std::FILE*, int) { return STAND_IN_READ_ERROR; }

int loadedBlockSize(const DecodeState*) { return 0; }

int expandBlock(DecodeState*, const CompressedTable*, int) { return STAND_IN_READ_ERROR; }
