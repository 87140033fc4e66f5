#include "tablebase/block_cache.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

#include "board/output.h"
#include "tablebase/descriptor.h"

std::uint64_t cacheSlotCount = 0;
DecodeState* sharedDecodeState = nullptr;

// The valid-byte count shares the word of the side, so a slot header stays
// 56 bytes (32 on i386) and 4 MB hold 506 slots (507).
static_assert(sizeof(CacheSlot) == (sizeof(void*) == 8 ? 56 : 32));

namespace {

void* cacheBuffer = nullptr;
CacheSlot* cacheSlots = nullptr;  // the slot headers at the start of cacheBuffer
CacheSlot* lruHead = nullptr;     // the most recently used slot that holds a block
CacheSlot* lruTail = nullptr;
CacheSlot* freeSlots = nullptr;  // slots without a block, linked through lruNext

constexpr std::uint64_t SLOT_BYTES = sizeof(CacheSlot) + CACHE_SLOT_DATA_SIZE;
// A split side holds 2^18 blocks in each extent.
constexpr int BLOCKS_PER_EXTENT_SHIFT = LOG2_EXTENT_BYTES - TB_LOG2_BLOCK_SIZE;

// Finds the chain from the identity stored in the slot, so it must run before table, side or block
// are overwritten.
CacheSlot** chainOf(const CacheSlot* slot)
{
    return &tablebaseDescriptors[slot->table].cacheBuckets[slot->side][slot->block % CACHE_BUCKETS];
}

// A missing neighbour means the slot is at that end of the list, so the head or tail moves
// instead. For a lone slot both become null.
void unlinkLru(CacheSlot* slot)
{
    if (slot->lruPrev != nullptr) slot->lruPrev->lruNext = slot->lruNext;
    else lruHead = slot->lruNext;
    if (slot->lruNext != nullptr) slot->lruNext->lruPrev = slot->lruPrev;
    else lruTail = slot->lruPrev;
    slot->lruNext = slot->lruPrev = nullptr;
}

void pushLruFront(CacheSlot* slot)
{
    slot->lruPrev = nullptr;
    slot->lruNext = lruHead;
    if (lruHead != nullptr) lruHead->lruPrev = slot;
    else lruTail = slot;
    lruHead = slot;
}

void unlinkChain(CacheSlot* slot, CacheSlot** chain)
{
    if (slot->hashPrev != nullptr) slot->hashPrev->hashNext = slot->hashNext;
    else *chain = slot->hashNext;
    if (slot->hashNext != nullptr) slot->hashNext->hashPrev = slot->hashPrev;
    slot->hashNext = slot->hashPrev = nullptr;
}

void pushChainFront(CacheSlot* slot, CacheSlot** chain)
{
    slot->hashPrev = nullptr;
    slot->hashNext = *chain;
    if (*chain != nullptr) (*chain)->hashPrev = slot;
    *chain = slot;
}

// The signed byte, or unknown past the bytes the file gave.
int slotByte(const CacheSlot* slot, unsigned offset)
{
    // Real values lie in -128 to 127 (a byte of 255 reads as -1), so none of them can be mistaken
    // for TB_VALUE_UNKNOWN.
    return offset < slot->validBytes ? int(std::int8_t(slot->data[offset])) : TB_VALUE_UNKNOWN;
}

void closeTableSideFiles(int id, int side)
{
    TablebaseDescriptor* table = &tablebaseDescriptors[id];
    for (int extent = 0; extent < MAX_EXTENTS; ++extent) {
        if (table->file[side][extent] != nullptr) {
            std::fclose(table->file[side][extent]);
            table->file[side][extent] = nullptr;
        }
    }
}

// Opens an extent's file, once more after closing all others when the
// process is out of file handles.
std::FILE* openExtent(TablebaseDescriptor* table, int side, int extent)
{
    if (table->file[side][extent] != nullptr) return table->file[side][extent];
    const char* path = table->path[side][extent];
    if (path == nullptr) return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        // The reason for the failure is not examined, so a missing file also takes this second
        // attempt.
        closeTablebaseFiles();
        file = std::fopen(path, "rb");
    }
    table->file[side][extent] = file;
    return file;
}

// Fills the slot with a block of the extent; false when it cannot be read.
bool loadBlock(CacheSlot* slot, TablebaseDescriptor* table, int side, int extent, unsigned localBlock)
{
    std::FILE* file = openExtent(table, side, extent);
    if (file == nullptr) return false;
    if (table->compressedTable[side][extent] != nullptr) {
        // Checked against its checksum too: a flipped bit or a misplaced block
        // may still expand, to wrong values.
        int size = 0;
        if (readCompressedBlock(sharedDecodeState, table->compressedTable[side][extent], file, int(localBlock),
                                slot->data, &size) != 0)
            return false;
        slot->validBytes = std::uint16_t(size);
        return true;
    }
    if (fseeko(file, off_t(localBlock) * TB_BLOCK_SIZE, SEEK_SET) != 0) return false;
    const std::size_t bytes = std::fread(slot->data, 1, TB_BLOCK_SIZE, file);
    if (bytes < std::size_t(TB_BLOCK_SIZE) && std::ferror(file)) {
        std::clearerr(file);
        return false;
    }
    // The last block of a file is shorter; the bytes behind it are not its own.
    slot->validBytes = std::uint16_t(bytes);
    return true;
}

}  // namespace

void closeTablebaseFiles()
{
    for (int id = 1; id <= TABLEBASE_COUNT; ++id) {
        closeTableSideFiles(id, 0);
        closeTableSideFiles(id, 1);
    }
}

void resetTablebaseCache()
{
    if (cacheSlotCount == 0) return;
    closeTablebaseFiles();
    // All headers come first and the data areas follow the last one. A data area is 8228 bytes, no
    // multiple of 8, so alternating headers and data would misalign headers on 64-bit systems.
    std::uint8_t* dataAreas = reinterpret_cast<std::uint8_t*>(cacheSlots + cacheSlotCount);
    for (std::uint64_t i = 0; i < cacheSlotCount; ++i) {
        CacheSlot* slot = &cacheSlots[i];
        *slot = CacheSlot{};
        slot->data = dataAreas + i * CACHE_SLOT_DATA_SIZE;
        slot->lruNext = i + 1 < cacheSlotCount ? &cacheSlots[i + 1] : nullptr;
    }
    freeSlots = &cacheSlots[0];
    // Table ids start at 1. The chains point into the slots just wiped, so they have to be emptied
    // along with them; sides without buckets are passed over.
    for (int id = 1; id <= TABLEBASE_COUNT; ++id)
        for (int side = 0; side < 2; ++side)
            if (CacheSlot** buckets = tablebaseDescriptors[id].cacheBuckets[side])
                for (int bucket = 0; bucket < CACHE_BUCKETS; ++bucket) buckets[bucket] = nullptr;
    lruHead = lruTail = nullptr;
}

bool assignCacheBuffer(void* buffer, std::uint64_t size)
{
    closeTablebaseFiles();
    lruHead = lruTail = freeSlots = nullptr;
    cacheSlots = nullptr;
    if (size < sizeof(CacheSlot)) {
        cacheSlotCount = 0;
        return false;
    }
    cacheSlots = static_cast<CacheSlot*>(buffer);
    cacheSlotCount = size / SLOT_BYTES;
    resetTablebaseCache();
    return true;
}

int setTablebaseCache(unsigned megabytes)
{
    const std::uint64_t size = std::uint64_t(megabytes) << 20;
    // A size that does not fit this process's address space fails like any
    // allocation, instead of wrapping around to a small buffer.
    void* buffer = nullptr;
    if (size <= SIZE_MAX) buffer = std::malloc(size != 0 ? std::size_t(size) : 1);
    if (buffer == nullptr) {
        printOut("### Could not allocate tablebase cache (%" PRIu64 " bytes). ###\n", size);
        return -1;
    }
    // The old buffer is given up only now that the new one exists, which is why a failed
    // allocation leaves the working cache untouched.
    closeTablebaseFiles();
    std::free(cacheBuffer);
    cacheBuffer = nullptr;
    if (!assignCacheBuffer(buffer, size)) {
        printOut("### Could not set tablebase cache size (%" PRIu64 " bytes). ###\n", size);
        std::free(buffer);
        return -2;
    }
    cacheBuffer = buffer;
    return 0;
}

int readCachedByte(int id, int side, unsigned block, unsigned offset)
{
    TablebaseDescriptor* table = &tablebaseDescriptors[id];
    if (cacheSlotCount == 0 || table->cacheBuckets[side] == nullptr || offset >= unsigned(TB_BLOCK_SIZE))
        return TB_VALUE_UNKNOWN;
    CacheSlot** chain = &table->cacheBuckets[side][block % CACHE_BUCKETS];
    for (CacheSlot* slot = *chain; slot != nullptr; slot = slot->hashNext) {
        if (slot->block != block) continue;
        // Both moves are skipped when the slot is already in front, so repeated reads of one block
        // change no links.
        if (slot != lruHead) {
            unlinkLru(slot);
            pushLruFront(slot);
        }
        if (slot != *chain) {
            unlinkChain(slot, chain);
            pushChainFront(slot, chain);
        }
        return slotByte(slot, offset);
    }

    CacheSlot* slot = freeSlots;
    if (slot != nullptr) {
        freeSlots = slot->lruNext;
        slot->lruNext = nullptr;
    } else {
        // No slot is free, so the least recently used block gives up its slot. It is gone even if
        // the load below fails.
        slot = lruTail;
        if (slot == nullptr) return TB_VALUE_UNKNOWN;
        unlinkLru(slot);
        // The evicted block may belong to another table or side, so its chain is looked up from
        // the slot and need not be the one searched above.
        unlinkChain(slot, chainOf(slot));
    }
    slot->table = id;
    slot->side = std::int16_t(side);
    slot->block = block;
    slot->validBytes = 0;
    const bool split = (table->flags & TB_SPLIT) != 0;
    // In a split table the upper bits of the block number choose the extent and the lower 18 the
    // block inside it: block 262149 is block 5 of extent 1.
    const int extent = split ? int(block >> BLOCKS_PER_EXTENT_SHIFT) : 0;
    const unsigned localBlock = split ? block & ((1u << BLOCKS_PER_EXTENT_SHIFT) - 1) : block;

    if (extent >= MAX_EXTENTS || !loadBlock(slot, table, side, extent, localBlock)) {
        // Unregistered until the next registration; nothing is printed.
        if (extent < MAX_EXTENTS) {
            std::free(table->path[side][extent]);
            table->path[side][extent] = nullptr;
        }
        // The slot has not been linked into a chain or the LRU list yet, so returning it to the
        // free list is all the cleanup it needs.
        slot->lruNext = freeSlots;
        freeSlots = slot;
        return TB_VALUE_UNKNOWN;
    }
    pushLruFront(slot);
    pushChainFront(slot, chain);
    return slotByte(slot, offset);
}
