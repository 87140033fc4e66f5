#ifndef CORVINA_SEARCH_HASH_H
#define CORVINA_SEARCH_HASH_H

// The lock-free transposition table shared by the search threads.
#include "corvina.h"

constexpr int BOUND_UPPER = 0;
constexpr int BOUND_EXACT = 1;
constexpr int BOUND_LOWER = 2;
constexpr int MATE_BOUND = 29900;
constexpr int MAX_HASH_SIZE_BITS = 56;
constexpr UINT64 EMPTY_HASH_DATA = 0x0000064080807530ULL;

extern TranspositionTable mainTranspositionTable;

// Module start-up; called once by initializeProgram: the auxiliary table.
void initializeHash();

void resetTranspositionTable(TranspositionTable* table);
// Replaces the entry array by one of 2^n + 3 entries (contents undefined).
// The new array is obtained before the old one is released; when it cannot
// be obtained the old table stays as it was, the failure is logged and -1 is
// returned (0 on success). A table that has no array yet falls back to ever
// smaller sizes, so that it is never left without entries.
int allocateTranspositionTable(TranspositionTable* table, unsigned n);
void clearTranspositionTable(TranspositionTable* table);
// The "Hash" option: the largest power of two of MiB not above the request.
void setHashSize(UINT64 megabytes);
// The size exponent setHashSize uses for a request of that many MiB.
unsigned hashSizeBits(UINT64 megabytes);

// The entry format: an entry is keyCheck = key ^ data and the data word
// below. Only this table and its tests read the packing; the searches read a
// decoded TableProbe.
constexpr UINT64 packHashData(int score, int depth, int moveDepth, int move, int generation, int bound)
{
    return UINT64(std::uint16_t(score)) | UINT64(std::uint8_t(depth)) << 16 | UINT64(std::uint8_t(moveDepth)) << 24 |
           UINT64(std::uint16_t(move)) << 32 | UINT64(std::uint8_t(generation)) << 48 |
           UINT64(std::uint8_t(bound)) << 56;
}

// Field accessors of a data word: the field's bits, unsigned (score and
// depth are signed 16- and 8-bit fields: cast them).
constexpr std::uint32_t dataScore(UINT64 data) { return std::uint32_t(data & 0xFFFF); }
constexpr std::uint32_t dataDepth(UINT64 data) { return std::uint32_t((data >> 16) & 0xFF); }
constexpr std::uint32_t dataMoveDepth(UINT64 data) { return std::uint32_t((data >> 24) & 0xFF); }
constexpr std::uint32_t dataMove(UINT64 data) { return std::uint32_t((data >> 32) & 0xFFFF); }
constexpr std::uint32_t dataGeneration(UINT64 data) { return std::uint32_t((data >> 48) & 0xFF); }
constexpr std::uint32_t dataBound(UINT64 data) { return std::uint32_t(data >> 56); }

inline UINT64 entryData(const HashEntry* e) { return e->data.load(std::memory_order_relaxed); }
inline std::uint32_t entryScore(const HashEntry* e) { return dataScore(entryData(e)); }
inline std::uint32_t entryDepth(const HashEntry* e) { return dataDepth(entryData(e)); }
inline std::uint32_t entryMoveDepth(const HashEntry* e) { return dataMoveDepth(entryData(e)); }
inline std::uint32_t entryMove(const HashEntry* e) { return dataMove(entryData(e)); }
inline std::uint32_t entryGeneration(const HashEntry* e) { return dataGeneration(entryData(e)); }
inline std::uint32_t entryBound(const HashEntry* e) { return dataBound(entryData(e)); }

constexpr int scoreToTable(int score, int ply)
{
    return score >= MATE_BOUND ? score + ply : score <= -MATE_BOUND ? score - ply : score;
}
constexpr int scoreFromTable(int score, int ply)
{
    return score >= MATE_BOUND ? score - ply : score <= -MATE_BOUND ? score + ply : score;
}

void ttStore(TranspositionTable* table, UINT64 key, int score, int depth, int move, int bound);

// The calling thread's shard of the tables' counts (0 outside the search
// threads); a search thread sets its slot number when it starts.
extern thread_local int tableCountShard;
static_assert((MAX_THREADS & (MAX_THREADS - 1)) == 0, "slot numbers are masked");
inline void setTableCountShard(int slot) { tableCountShard = slot & (MAX_THREADS - 1); }

// The table's generation, 0..15 (the counter itself wraps at 256, a multiple of 16).
inline std::uint32_t tableGeneration(const TranspositionTable* table)
{
    return table->generation.load(std::memory_order_relaxed) & 15u;
}

// Looks the key up in its bucket; on a hit returns the entry and its data word
// (refreshed to the current generation) in *data, else null.
inline HashEntry* ttProbeEntry(TranspositionTable* table, UINT64 key, UINT64* data)
{
    HashEntry* bucket = table->entries + (key & table->indexMask);
    for (int i = 0; i < 4; ++i) {
        HashEntry* e = bucket + i;
        const UINT64 d = e->data.load(std::memory_order_relaxed);
        if ((e->keyCheck.load(std::memory_order_relaxed) ^ d) != key) continue;
        const UINT64 g = tableGeneration(table);
        if (dataGeneration(d) != g) {
            const UINT64 refreshed = (d & ~(UINT64(0xFF) << 48)) | g << 48;
            e->keyCheck.store(key ^ refreshed, std::memory_order_relaxed);
            e->data.store(refreshed, std::memory_order_relaxed);
            *data = refreshed;
        } else {
            *data = d;
        }
        return e;
    }
    return nullptr;
}

// What a probe hit holds, decoded. The score is as stored: scoreFromTable
// gives it from the node's point of view.
struct TableProbe {
    Move move;  // NO_MOVE when the entry holds none (not checked for legality)
    int score;
    int depth;  // the depth byte, signed
    int bound;  // BOUND_UPPER, BOUND_EXACT or BOUND_LOWER
    const HashEntry* slot = nullptr;
};

// The searches' probe, inlined: true on a hit (its generation refreshed),
// with the entry decoded into *hit.
inline bool ttLookup(TranspositionTable* table, UINT64 key, TableProbe* hit)
{
    UINT64 data;
    const HashEntry* e = ttProbeEntry(table, key, &data);
    if (e == nullptr) return false;
    hit->move = Move(std::uint16_t(dataMove(data)));
    hit->score = int(std::int16_t(dataScore(data)));
    hit->depth = int(std::int8_t(dataDepth(data)));
    hit->bound = int(dataBound(data));
    hit->slot = e;
    return true;
}

// The score the hit's slot holds now, as stored: stores made since the probe
// (by this thread's subtrees or by other threads) may have rewritten it.
inline int ttSlotScore(const TableProbe& hit) { return int(std::int16_t(entryScore(hit.slot))); }

// Advances the generation by one (every finishing search thread does).
inline void advanceGeneration(TranspositionTable* table) { table->generation.fetch_add(1, std::memory_order_relaxed); }

// The matching entry of the key's bucket (generation refreshed) or null.
HashEntry* ttProbe(TranspositionTable* table, UINT64 key);

// The "hashfull" figure: stores into empty or older slots since the search
// began, per mille of the table's entries (at most 1000; 0 without a table).
double ttHashfull(const TranspositionTable* table);
// A search start counts the used entries afresh.
void ttResetUsedEntries(TranspositionTable* table);

#endif
