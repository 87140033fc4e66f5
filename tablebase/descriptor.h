#ifndef CORVINA_TABLEBASE_DESCRIPTOR_H
#define CORVINA_TABLEBASE_DESCRIPTOR_H

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tablebase/index_interface.h"

constexpr int TABLEBASE_COUNT = 440;  // ids 1..440; record 0 is never used
constexpr int MAX_EXTENTS = 18;
constexpr int CACHE_BUCKETS = 32;

constexpr std::int32_t TB_SYMMETRIC = 1;  // one file serves both sides to move
constexpr std::int32_t TB_TWO_BYTE = 2;   // 16-bit little-endian entries
constexpr std::int32_t TB_SPLIT = 4;      // sides cut into extents of 2^LOG2_EXTENT_BYTES bytes
constexpr int LOG2_EXTENT_BYTES = 31;

struct CompressedTable;
struct CacheSlot;

// One table of the registry: constant data first, then the run-time fields
// that registration and the block cache fill.
struct TablebaseDescriptor {
    std::int32_t id;
    std::int32_t flags;
    TablebaseIndexFunction indexFunction[2];
    char signature[8];
    std::int64_t entryCount[2];
    char* path[2][MAX_EXTENTS];
    std::FILE* file[2][MAX_EXTENTS];
    CompressedTable* compressedTable[2][MAX_EXTENTS];
    CacheSlot** cacheBuckets[2];
};

// Indexed by id; the constant fields are filled in the program image.
extern TablebaseDescriptor tablebaseDescriptors[TABLEBASE_COUNT + 1];

// The id of the table of a signature such as "kbnk", 0 when there is none.
inline int findTablebaseId(const char* signature)
{
    for (int id = 1; id <= TABLEBASE_COUNT; ++id)
        if (std::strncmp(tablebaseDescriptors[id].signature, signature, sizeof tablebaseDescriptors[id].signature) == 0)
            return id;
    return 0;
}

// The number of extents of a table side: one, or as many 2^31-byte pieces
// as a split side needs.
inline int extentCount(const TablebaseDescriptor* table, int side)
{
    if ((table->flags & TB_SPLIT) == 0) {
        return 1;
    }
    const std::int64_t bytes = table->entryCount[side] * ((table->flags & TB_TWO_BYTE) ? 2 : 1);
    return int(bytes >> LOG2_EXTENT_BYTES) + 1;
}

#endif
