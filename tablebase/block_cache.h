#ifndef CORVINA_TABLEBASE_BLOCK_CACHE_H
#define CORVINA_TABLEBASE_BLOCK_CACHE_H

// Table values are read through a cache of 8 KB blocks: one buffer of
// fixed-size slots, least recently used first out, with 32 hash chains per
// table side. The cache also opens the table files on first use.
#include <cstdint>

#include "tablebase/compressed_file.h"
#include "tablebase/tablebase.h"

constexpr int CACHE_SLOT_DATA_SIZE = TB_BLOCK_SIZE + 36;  // the decoder may write up to 15 bytes past a block
constexpr int TB_VALUE_UNKNOWN = 32767;

struct CacheSlot {
    std::int32_t table;
    std::int16_t side;
    std::uint16_t validBytes;  // bytes of data that came from the file
    std::uint32_t block;       // within the side, over all extents
    CacheSlot* lruNext;        // next older; in the free list, the next free slot
    CacheSlot* lruPrev;        // next newer
    CacheSlot* hashNext;
    CacheSlot* hashPrev;
    std::uint8_t* data;  // CACHE_SLOT_DATA_SIZE bytes
};

struct DecodeState;

// The one decode state of compressed blocks; registration makes it when it
// registers compressed files, null otherwise.
extern DecodeState* sharedDecodeState;

extern std::uint64_t cacheSlotCount;  // 0: no cache, every read is unknown

// setTablebaseCache (tablebase.h) allocates the buffer; this makes a given
// buffer the cache.
bool assignCacheBuffer(void* buffer, std::uint64_t size);
// Every slot free, every chain empty.
void resetTablebaseCache();
// The byte at offset of a block as a signed value, or TB_VALUE_UNKNOWN when
// the block cannot be read or the file ends before it. Under lockTablebases.
int readCachedByte(int id, int side, unsigned block, unsigned offset);
// The files are opened by the cache on first use; closes all of them.
void closeTablebaseFiles();

#endif
