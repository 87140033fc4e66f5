#include "tablebase/file_discovery.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include "board/output.h"
#include "tablebase/block_cache.h"
#include "tablebase/block_decoder.h"
#include "tablebase/compressed_file.h"
#include "tablebase/descriptor.h"
#include "tablebase/index_tables.h"
#include "tablebase/memory.h"
#include "tablebase/registry.h"

// Table files reach 36 GB; 32-bit builds need the wide file interface.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

bool tablebasesAvailable = false;

namespace {

constexpr int MEN_IDS_THREE = 5;  // ids 1-5 three men, 6-35 four, 36-145 five, above six
constexpr int MEN_IDS_FOUR = 35;
constexpr int MEN_IDS_FIVE = 145;
constexpr std::uint64_t SPLIT_EXTENT_BYTES = std::uint64_t(1) << LOG2_EXTENT_BYTES;
// Room for "/", a six-letter signature, ".x", ".nbw" and ".emd".
constexpr std::size_t NAME_SUFFIX_ROOM = 32;

// Only running out of memory ends the program; its message goes straight to
// standard output.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fatalTablebaseError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
    std::exit(1);
}

bool anyCompressedTable()
{
    for (int id = 1; id <= TABLEBASE_COUNT; ++id)
        for (int side = 0; side < 2; ++side)
            for (int extent = 0; extent < MAX_EXTENTS; ++extent)
                if (tablebaseDescriptors[id].compressedTable[side][extent] != nullptr) return true;
    return false;
}

// Name N of a table side and extent in dir: "dir/kqk.nbw", "dir/kqpkqp.b.nbw".
// name must hold strlen(dir) + NAME_SUFFIX_ROOM bytes.
void buildTableName(char* name, const char* dir, const TablebaseDescriptor* table, int side, int extent)
{
    char* end = name;
    const std::size_t length = std::strlen(dir);
    std::memcpy(end, dir, length);
    end += length;
    // An empty dir gets no slash, so the name is relative to the working directory, not the root.
    if (length > 0 && dir[length - 1] != '/') *end++ = '/';
    end += std::snprintf(end, 9, "%s", table->signature);
    if (table->flags & TB_SPLIT) {
        *end++ = '.';
        *end++ = "0123456789abcdefgh"[extent];
    }
    std::memcpy(end, side == 0 ? ".nbw" : ".nbb", 5);
}

// The n-th compressed form (0-3) of name N in out: N.emd, N_nbw.emd,
// N_nbw_emd, Nnbw.emd; false when that form is not tried for the table.
bool buildCompressedName(char* out, const char* name, const TablebaseDescriptor* table, int form)
{
    const bool split = (table->flags & TB_SPLIT) != 0;
    if (form >= 1 && split) return false;
    if (form == 3 && table->id > MEN_IDS_FIVE) return false;
    const std::size_t length = std::strlen(name);
    // For "tb/kqk.nbw" the length is 10 and stem 6, so form 1 gives "tb/kqk_nbw.emd".
    const std::size_t stem = length - 4;  // the "." before nbw / nbb
    switch (form) {
    case 0: std::snprintf(out, length + 5, "%s.emd", name); break;
    case 1: std::snprintf(out, length + 5, "%.*s_%s.emd", int(stem), name, name + stem + 1); break;
    case 2: std::snprintf(out, length + 5, "%.*s_%s_emd", int(stem), name, name + stem + 1); break;
    default: std::snprintf(out, length + 5, "%.*s%s.emd", int(stem), name, name + stem + 1); break;
    }
    return true;
}

// Checks an uncompressed file; one-byte files below 2^31 entries are
// measured, the others are taken as they are. False when the file is to be
// skipped; the message is out then.
bool checkUncompressedFile(std::FILE* file, const TablebaseDescriptor* table, int side, int extent, const char* name)
{
    if ((table->flags & TB_TWO_BYTE) || std::uint64_t(table->entryCount[side]) >= SPLIT_EXTENT_BYTES) return true;
    if (fseeko(file, 0, SEEK_END) != 0) {
        printOut("*** Seek in %s failed\n", name);
        return false;
    }
    const off_t length = ftello(file);
    // A failed ftello counts as length 0, which matches no table with entries, so the file is
    // skipped.
    return checkTableFileSize(table->id, side, extent, std::uint64_t(length < 0 ? 0 : length), name);
}

// Reads and checks the header of a compressed file; null when the file is to
// be skipped, with the message out.
CompressedTable* openCompressedFile(std::FILE* file, const TablebaseDescriptor* table, int side, int extent,
                                    const char* name)
{
    CompressedTable* compressed = nullptr;
    const int code = openCompressedTable(&compressed, file);
    if (code != 0) {
        switch (decodeErrorKind(code)) {
        case DECODE_READ_ERROR: printOut("*** Unable to read %s - read error\n", name); break;
        case DECODE_NO_MEMORY: printOut("*** Unable to read %s - out of memory\n", name); break;
        case DECODE_BROKEN: printOut("*** Unable to read %s - file broken\n", name); break;
        default: printOut("*** Unable to read %s - error %d\n", name, code); break;
        }
        if (compressed != nullptr) freeCompressedTable(compressed);
        return nullptr;
    }
    if (compressed->blockSize != TB_BLOCK_SIZE) {
        printOut("*** %s: Unsupported block size %d\n", name, compressed->blockSize);
        freeCompressedTable(compressed);
        return nullptr;
    }
    const int entrySize = (table->flags & TB_TWO_BYTE) ? 2 : 1;
    if (!checkTableFileSize(table->id, side, extent, compressedEntryCount(compressed, entrySize), name)) {
        freeCompressedTable(compressed);
        return nullptr;
    }
    return compressed;
}

}  // namespace

// Counts entries, not bytes. The extent number plays no part: a full extent and the remainder are
// both accepted.
bool checkTableFileSize(int id, int side, int, std::uint64_t entries, const char* name)
{
    const TablebaseDescriptor* table = &tablebaseDescriptors[id];
    const std::uint64_t count = std::uint64_t(table->entryCount[side]);
    if (count == 0) return true;
    std::uint64_t full = count;
    std::uint64_t last = count;
    if (table->flags & TB_SPLIT) {
        full = (table->flags & TB_TWO_BYTE) ? SPLIT_EXTENT_BYTES / 2 : SPLIT_EXTENT_BYTES;
        // With 3,000,000,000 two-byte entries full is 1,073,741,824, and last is 852,516,352 after
        // two full extents.
        last = count % full;
    }
    if (entries == full || entries == last) return true;
    printOut("*** %s corrupted %llu %llu %llu\n", name, static_cast<unsigned long long>(full),
             static_cast<unsigned long long>(last), static_cast<unsigned long long>(entries));
    return false;
}

namespace {

// False when the file is missing or fails its checks; a failing file is
// named in a "***" message and skipped, and registration goes on.
bool registerTablebaseFile(const char* dir, int id, int side, int extent)
{
    // The first directory with a sound file wins. Answering true also lets registerTableSide go on
    // to extents still lacking, and keeps earlier tables in the result of registerTablebases.
    if (isExtentRegistered(id, side, extent)) return true;
    TablebaseDescriptor* table = &tablebaseDescriptors[id];
    const std::size_t room = std::strlen(dir) + NAME_SUFFIX_ROOM;
    char* name = static_cast<char*>(allocTablebaseMemory(room));
    buildTableName(name, dir, table, side, extent);

    // A file that fails its checks is skipped: a later directory may still
    // hold a sound copy, and the other tables stay usable.
    CompressedTable* compressed = nullptr;
    bool sound = true;
    std::FILE* file = std::fopen(name, "rb");
    if (file != nullptr) {
        sound = checkUncompressedFile(file, table, side, extent, name);
    } else {
        // Compressed forms are tried only when the plain file cannot be opened, and the first one
        // that opens is the one checked.
        char* tried = static_cast<char*>(allocTablebaseMemory(room));
        for (int form = 0; form < 4 && file == nullptr; ++form) {
            if (buildCompressedName(tried, name, table, form)) file = std::fopen(tried, "rb");
        }
        // From here name is the file that was in fact opened, for messages and the stored path.
        std::free(name);
        name = tried;
        if (file == nullptr) {
            std::free(name);
            return false;
        }
        compressed = openCompressedFile(file, table, side, extent, name);
        sound = compressed != nullptr;
    }
    // The handle served the checks only; the descriptor keeps the path, not this handle.
    std::fclose(file);

    // Comes after the checks, so a file that failed them does not get here.
    if (sound && !registerMaterial(table)) {
        printOut("*** Unable to register %s\n", name);
        sound = false;
    }
    if (!sound) {
        if (compressed != nullptr) freeCompressedTable(compressed);
        std::free(name);
        return false;
    }
    std::free(table->path[side][extent]);
    table->path[side][extent] = name;
    // The buckets belong to the side, so its extents share one array, made with the first file
    // registered.
    if (table->cacheBuckets[side] == nullptr) {
        table->cacheBuckets[side] = static_cast<CacheSlot**>(allocTablebaseMemory(sizeof(CacheSlot*) * CACHE_BUCKETS));
        for (int bucket = 0; bucket < CACHE_BUCKETS; ++bucket) table->cacheBuckets[side][bucket] = nullptr;
    }
    table->compressedTable[side][extent] = compressed;
    return true;
}

// An extent is tried only when all before it are registered, from this directory or an earlier
// one. One extent is enough for true.
bool registerTableSide(const char* dir, int id, int side)
{
    const int extents = extentCount(&tablebaseDescriptors[id], side);
    bool found = false;
    for (int extent = 0; extent < extents; ++extent) {
        if (!registerTablebaseFile(dir, id, side, extent)) break;
        found = true;
    }
    return found;
}

}  // namespace

int registerTablebases(const char* pathList)
{
    // 1. Close the files; blocks of the old registration must not answer
    // for the new one.
    closeTablebaseFiles();
    resetTablebaseCache();
    // 2. The index tables and the material tree, built once.
    buildIndexTables();
    buildMaterialTree();
    // 3. Drop every side's paths, compressed tables and cache chains.
    for (int id = 1; id <= TABLEBASE_COUNT; ++id) {
        TablebaseDescriptor* table = &tablebaseDescriptors[id];
        for (int side = 0; side < 2; ++side) {
            std::free(table->cacheBuckets[side]);
            table->cacheBuckets[side] = nullptr;
            for (int extent = 0; extent < MAX_EXTENTS; ++extent) {
                std::free(table->path[side][extent]);
                table->path[side][extent] = nullptr;
                if (table->compressedTable[side][extent] != nullptr) {
                    freeCompressedTable(table->compressedTable[side][extent]);
                    table->compressedTable[side][extent] = nullptr;
                }
            }
        }
    }
    // 4. The decode state goes with the compressed tables.
    if (sharedDecodeState != nullptr) {
        freeDecodeState(sharedDecodeState);
        sharedDecodeState = nullptr;
    }
    // 5. No list: nothing registered.
    if (pathList == nullptr) return 0;

    // 6. Each element of the list, in order, for every table and side. An
    // element of any length is copied into a buffer of its own size.
    char* element = static_cast<char*>(allocTablebaseMemory(std::strlen(pathList) + 1));
    int largest = 0;
    const char* start = pathList;
    for (;;) {
        const std::size_t length = std::strcspn(start, ",;:");
        std::memcpy(element, start, length);
        element[length] = '\0';
        for (int id = 1; id <= TABLEBASE_COUNT; ++id) {
            if (registerTableSide(element, id, 0)) largest = id;
            if ((tablebaseDescriptors[id].flags & TB_SYMMETRIC) == 0 && registerTableSide(element, id, 1)) largest = id;
        }
        if (start[length] == '\0') break;
        start += length + 1;
    }
    std::free(element);

    // 7. One decode state for all compressed files.
    if (sharedDecodeState == nullptr && anyCompressedTable()) {
        const int code = newDecodeState(&sharedDecodeState, TB_BLOCK_SIZE);
        if (code != 0) fatalTablebaseError("*** Cannot allocate decode block: error code %d\n", code);
    }
    // 8. The number of men of the largest table found.
    if (largest > MEN_IDS_FIVE) return 6;
    if (largest > MEN_IDS_FOUR) return 5;
    if (largest > MEN_IDS_THREE) return 4;
    return largest >= 1 ? 3 : 0;
}

int loadTablebases(const char* pathList)
{
    const int men = registerTablebases(pathList);
    if (men <= 0) {
        printOut("### Error while looking for tablebases in %s ###\n", pathList != nullptr ? pathList : "");
        tablebasesAvailable = false;
        return -1;
    }
    if (setTablebaseCache(DEFAULT_TABLEBASE_CACHE_MB) != 0) {
        closeTablebaseFiles();
        return -1;
    }
    tablebasesAvailable = true;
    return 0;
}

int initializeTablebase()
{
    initializeTablebaseLock();
    if (commandLineOptions.tablebasePath != nullptr) {
        return loadTablebases(commandLineOptions.tablebasePath);
    }
    return 0;
}
