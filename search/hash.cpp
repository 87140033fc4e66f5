#include "search/hash.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include "board/assertions.h"
#include "board/output.h"

TranspositionTable mainTranspositionTable;

void resetTranspositionTable(TranspositionTable* table)
{
    table->entries = nullptr;
    table->allocatedEntries = 0;
    table->usedEntries.store(0, std::memory_order_relaxed);
    table->indexMask = 0;
    table->sizeBits = 0;
    table->generation.store(0, std::memory_order_relaxed);
}

// Entry array of 2^n + 3 entries, or null when the size does not fit the
// address space or the memory is not there.
static HashEntry* obtainEntries(unsigned n, UINT64* count)
{
    const UINT64 entries = (UINT64(1) << n) + 3;
    if (entries > UINT64(SIZE_MAX) / sizeof(HashEntry)) return nullptr;
    // More than the machine's memory is refused here: the system might grant
    // it lazily, and clearing the table would then end the program.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 && entries * sizeof(HashEntry) > UINT64(pages) * UINT64(pageSize)) return nullptr;
    const size_t bytes = size_t(entries * sizeof(HashEntry));
    void* memory = nullptr;
    // Every probe goes to a random slot: on large pages the address
    // translation of a probe is mostly a hit (where the system has them).
    // Not for the largest tables: the system may first have to gather the
    // large pages, and the first clear could then take many seconds.
    constexpr UINT64 LARGE_PAGE_LIMIT = UINT64(256) << 20;
    if (bytes >= LARGE_PAGE_SIZE && bytes <= LARGE_PAGE_LIMIT) {
        if (posix_memalign(&memory, LARGE_PAGE_SIZE, bytes) != 0) memory = nullptr;
#ifdef MADV_HUGEPAGE
        if (memory != nullptr) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    } else {
        memory = std::malloc(bytes);
    }
    if (memory == nullptr) return nullptr;
    *count = entries;
    return static_cast<HashEntry*>(memory);
}

int allocateTranspositionTable(TranspositionTable* table, unsigned n)
{
    if (n > MAX_HASH_SIZE_BITS) n = MAX_HASH_SIZE_BITS;
    UINT64 count = 0;
    HashEntry* entries = obtainEntries(n, &count);
    int result = 0;
    if (entries == nullptr) {
        result = -1;
        if (table->entries != nullptr) {
            logLine("### Hash table of 2^%u entries could not be allocated; the previous table of 2^%u entries is kept "
                    "###\n",
                    n, table->sizeBits);
            return result;
        }
        // No table yet: the search must never run without one.
        while (entries == nullptr && n > 10) entries = obtainEntries(--n, &count);
        if (entries == nullptr) {
            printOut("### Hash table could not be allocated ###\n");
            std::exit(1);
        }
        logLine("### Hash table memory short: using 2^%u entries ###\n", n);
    }
    std::free(table->entries);
    table->entries = entries;
    table->sizeBits = n;
    table->allocatedEntries = count;
    table->indexMask = (UINT64(1) << n) - 1;
    return result;
}

void clearTranspositionTable(TranspositionTable* table)
{
    for (UINT64 i = 0; i < table->allocatedEntries; ++i) {
        table->entries[i].keyCheck.store(0, std::memory_order_relaxed);
        table->entries[i].data.store(EMPTY_HASH_DATA, std::memory_order_relaxed);
    }
    table->generation.store(0, std::memory_order_relaxed);
    table->usedEntries.store(0, std::memory_order_relaxed);
}

void initializeHash()
{
    resetTranspositionTable(&auxTranspositionTable);
    allocateTranspositionTable(&auxTranspositionTable, 14);
    clearTranspositionTable(&auxTranspositionTable);
}

unsigned hashSizeBits(UINT64 megabytes)
{
    // 1 MiB holds 2^16 entries of 16 bytes; a request of more than 2^44 MiB
    // gives 60 (the allocation caps it anyway).
    if (megabytes == 0) return 0;
    return std::min(unsigned(std::bit_width(megabytes)) + 15, 60u);
}

void setHashSize(UINT64 megabytes)
{
    // A failed allocation keeps the old table; it is cleared all the same, as
    // a resize always leaves an empty table.
    allocateTranspositionTable(&mainTranspositionTable, hashSizeBits(megabytes));
    clearTranspositionTable(&mainTranspositionTable);
}

HashEntry* ttProbe(TranspositionTable* table, UINT64 key)
{
    UINT64 data;
    return ttProbeEntry(table, key, &data);
}

thread_local int tableCountShard = 0;

namespace {
void countUsedEntry(TranspositionTable* table)
{
    table->usedEntries.shards[tableCountShard].value.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void ttStore(TranspositionTable* table, UINT64 key, int score, int depth, int move, int bound)
{
    // Every field must fit its bits of the data word.
    CORVINA_ASSERT(table->entries != nullptr && score >= -32768 && score <= 32767 && depth >= -128 && depth <= 127 &&
                   bound >= BOUND_UPPER && bound <= BOUND_LOWER);
    const std::uint32_t g = tableGeneration(table);
    HashEntry* bucket = table->entries + (key & table->indexMask);
    const bool noMove = std::uint16_t(move) == std::uint16_t(NO_MOVE);
    int victim = 0;
    int bestValue = 0;
    for (int i = 0; i < 4; ++i) {
        HashEntry* e = bucket + i;
        const UINT64 d = e->data.load(std::memory_order_relaxed);
        const UINT64 check = e->keyCheck.load(std::memory_order_relaxed);
        if ((check ^ d) == key) {
            if (dataGeneration(d) != g) countUsedEntry(table);
            const UINT64 data = noMove
                                    ? packHashData(score, depth, int(dataMoveDepth(d)), int(dataMove(d)), int(g), bound)
                                    : packHashData(score, depth, depth, move, int(g), bound);
            e->keyCheck.store(key ^ data, std::memory_order_relaxed);
            e->data.store(data, std::memory_order_relaxed);
            return;
        }
        const int value = int((g - dataGeneration(d)) & 15) * 256 - int(dataDepth(d));
        if (value > bestValue) {
            bestValue = value;
            victim = i;
        }
    }
    HashEntry* e = bucket + victim;
    const UINT64 old = e->data.load(std::memory_order_relaxed);
    if (e->keyCheck.load(std::memory_order_relaxed) == 0 || dataGeneration(old) != g) countUsedEntry(table);
    const UINT64 data = packHashData(score, depth, noMove ? 128 : depth, move, int(g), bound);
    e->keyCheck.store(key ^ data, std::memory_order_relaxed);
    e->data.store(data, std::memory_order_relaxed);
}

double ttHashfull(const TranspositionTable* table)
{
    if (table == nullptr || table->allocatedEntries == 0) return 0.0;
    const double permille = double(table->usedEntries.load(std::memory_order_relaxed)) * 1000.0 /
                            double(table->allocatedEntries);
    return permille > 1000.0 ? 1000.0 : permille;
}

void ttResetUsedEntries(TranspositionTable* table) { table->usedEntries.store(0, std::memory_order_relaxed); }
