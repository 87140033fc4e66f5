#include "tablebase/compressed_file.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "tablebase/block_decoder.h"

namespace {

bool checksumTableReady = false;
std::uint32_t checksumTable[256];  // one byte at a time

// Every block read from a file is checksummed, so eight bytes go at a time
// (a third of the cold-cache probe rate one by one): slice k is the step of
// a byte followed by k more. The bytes are complemented first, which makes
// slice 0 the plain CRC-32 table.
std::uint32_t checksumSlices[8][256];
static_assert(std::endian::native == std::endian::little);

// Built once.
void initChecksumTable()
{
    if (checksumTableReady) {
        return;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            const bool low = (c & 1) != 0;
            c >>= 1;
            if (!low) {
                c ^= 0xEDB88320u;
            }
        }
        checksumTable[i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        checksumSlices[0][i] = checksumTable[i ^ 0xFF];
    }
    for (int k = 1; k < 8; ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t c = checksumSlices[k - 1][i];
            checksumSlices[k][i] = (c >> 8) ^ checksumSlices[0][c & 0xFF];
        }
    }
    checksumTableReady = true;
}

}  // namespace

std::uint32_t tableChecksum(const std::uint8_t* data, int length)
{
    initChecksumTable();
    const auto& t = checksumSlices;
    std::uint32_t crc = 0;
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint32_t low, high;
        std::memcpy(&low, data + i, 4);
        std::memcpy(&high, data + i + 4, 4);
        low = ~low ^ crc;
        high = ~high;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; i < length; ++i) {
        crc = (crc >> 8) ^ checksumTable[(crc ^ data[i]) & 0xFF];
    }
    return crc;
}

int checkBlockChecksum(const CompressedTable* table, int i, const std::uint8_t* data, int size)
{
    if (i < 0 || i >= table->blockCount || tableChecksum(data, size) != table->blockChecksums[i]) {
        return decodeError(CHECK_BLOCK_CHECKSUM, DECODE_BROKEN);
    }
    return 0;
}

int readCompressedBlock(DecodeState* state, const CompressedTable* table, std::FILE* file, int block,
                        std::uint8_t* output, int* size)
{
    int code = initDecodeState(state, TB_BLOCK_SIZE, output);
    if (code == 0) code = loadCompressedBlock(state, table, file, block);
    if (code == 0) code = expandBlock(state, table, state->expectedSize);
    if (code == 0) code = checkBlockChecksum(table, block, output, state->expectedSize);
    if (code == 0) *size = state->expectedSize;
    return code;
}

void freeCompressedTable(CompressedTable* table) { std::free(table); }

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

int openCompressedTable(CompressedTable** out, std::FILE* file)
{
    if (out == nullptr) {
        return decodeError(CHECK_NO_RESULT, DECODE_BAD_PARAMETER);
    }
    initChecksumTable();
    *out = nullptr;
    // 1. The fixed fields and the banner.
    std::uint8_t fixed[COMPRESSED_FIXED_HEADER];
    if (file == nullptr || std::fread(fixed, 1, sizeof fixed, file) != sizeof fixed) {
        return decodeError(CHECK_SHORT_FIXED_HEADER, DECODE_READ_ERROR);
    }
    if (std::memcmp(fixed, COMPRESSED_BANNER, COMPRESSED_BANNER_SIZE) != 0) {
        return decodeError(CHECK_BANNER, DECODE_READ_ERROR);
    }
    // 2. Header size, block size, distance count, block count, format tag.
    const std::int32_t headerSize = std::int32_t(readBigEndian32(fixed + HEADER_SIZE_FIELD));
    const int log2BlockSize = fixed[LOG2_BLOCK_SIZE_FIELD];
    if (log2BlockSize > MAX_LOG2_BLOCK_SIZE || headerSize < COMPRESSED_MIN_HEADER) {
        return decodeError(CHECK_HEADER_SIZES, DECODE_BROKEN);
    }
    if (fixed[DISTANCE_COUNT_FIELD] != MATCH_DISTANCE_COUNT) {
        return decodeError(CHECK_DISTANCE_COUNT, DECODE_BROKEN);
    }
    const std::int64_t blockCount = readBigEndian32(fixed + BLOCK_COUNT_FIELD);
    if (readBigEndian32(fixed + FORMAT_TAG_FIELD) != COMPRESSED_FORMAT_TAG) {
        return decodeError(CHECK_FORMAT_TAG, DECODE_BROKEN);
    }
    // 3. The block records and the size stream must lie inside the header,
    // in front of the checksum; all of it computed in 64 bits.
    const std::int64_t streamStart = sizeStreamOffset(blockCount);
    const std::int64_t codeStart = streamStart + sizeStreamBytes(blockCount, log2BlockSize);
    if (blockCount < 1 || codeStart > std::int64_t(headerSize) - 4) {
        return decodeError(CHECK_LAYOUT, DECODE_BROKEN);
    }

    // 4. The whole header. The buffer grows with the bytes actually read, so
    // a large header size in a short file allocates little.
    std::size_t capacity = std::size_t(headerSize < 65536 ? headerSize : 65536);
    std::uint8_t* header = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (header == nullptr) {
        return decodeError(CHECK_HEADER_MEMORY, DECODE_NO_MEMORY);
    }
    std::memcpy(header, fixed, sizeof fixed);
    std::size_t got = sizeof fixed;
    while (got < std::size_t(headerSize)) {
        if (got == capacity) {
            capacity = capacity * 2 < std::size_t(headerSize) ? capacity * 2 : std::size_t(headerSize);
            std::uint8_t* larger = static_cast<std::uint8_t*>(std::realloc(header, capacity));
            if (larger == nullptr) {
                std::free(header);
                return decodeError(CHECK_HEADER_MEMORY, DECODE_NO_MEMORY);
            }
            header = larger;
        }
        const std::size_t n = std::fread(header + got, 1, capacity - got, file);
        if (n == 0) {
            std::free(header);
            return decodeError(CHECK_SHORT_HEADER, DECODE_READ_ERROR);
        }
        got += n;
    }
    // 5. The header checksum.
    if (tableChecksum(header, headerSize - 4) != readBigEndian32(header + headerSize - 4)) {
        std::free(header);
        return decodeError(CHECK_HEADER_CHECKSUM, DECODE_BROKEN);
    }

    // 6. Room for the block lengths, and the table with its offset index and
    // block checksums in one allocation; the checksums come from the records.
    std::int64_t* lengths = static_cast<std::int64_t*>(std::malloc(sizeof(std::int64_t) * std::size_t(blockCount + 1)));
    if (lengths == nullptr) {
        std::free(header);
        return decodeError(CHECK_LENGTHS_MEMORY, DECODE_NO_MEMORY);
    }
    const std::size_t coarseCount = std::size_t(blockCount / 16 + 2);
    const std::size_t bytes = sizeof(CompressedTable) + sizeof(std::int32_t) * coarseCount +
                              sizeof(std::uint32_t) * std::size_t(blockCount + 1) +
                              sizeof(std::uint32_t) * std::size_t(blockCount);
    CompressedTable* table = static_cast<CompressedTable*>(std::malloc(bytes));
    if (table == nullptr) {
        std::free(lengths);
        std::free(header);
        return decodeError(CHECK_TABLE_MEMORY, DECODE_NO_MEMORY);
    }
    table->coarseOffsets = reinterpret_cast<std::int32_t*>(table + 1);
    table->offsetDeltas = reinterpret_cast<std::uint32_t*>(table->coarseOffsets + coarseCount);
    table->blockChecksums = table->offsetDeltas + (blockCount + 1);
    table->log2BlockSize = log2BlockSize;
    table->blockSize = 1 << log2BlockSize;
    table->blockCount = std::int32_t(blockCount);
    for (std::int64_t i = 0; i < blockCount; ++i) {
        table->blockChecksums[i] = readBigEndian32(header + COMPRESSED_FIXED_HEADER + BLOCK_RECORD_SIZE * i);
    }

    // 7. Size stream: the block lengths, the last block's length, the distances.
    BitStream bits;
    startBitStream(&bits, header + streamStart, std::int32_t(codeStart - streamStart));
    for (std::int64_t i = 0; i <= blockCount; ++i) {
        const std::uint32_t v = takeBits(&bits, log2BlockSize);
        lengths[i] = v == 0 ? table->blockSize : v;
    }
    for (int i = 0; i < MATCH_DISTANCE_COUNT; ++i) {
        table->distances[i] = -std::int32_t(takeBits(&bits, log2BlockSize));
    }

    // 8. The block code: its code lengths and the decode table.
    int result = 0;
    std::uint8_t codeLengths[BLOCK_SYMBOLS];
    startBitStream(&bits, header + codeStart, std::int32_t(headerSize - 4 - codeStart));
    if (readCodeLengths(&bits, codeLengths, BLOCK_SYMBOLS) != 0 || bitStreamOverrun(&bits)) {
        result = decodeError(CHECK_CODE_LENGTHS, DECODE_BROKEN);
    } else if (buildDecodeTable(table->decodeTable, codeLengths, BLOCK_SYMBOLS, BLOCK_DIRECT_BITS) != 0) {
        result = decodeError(CHECK_CODE, DECODE_BROKEN);
    }

    // 9. Lengths become offsets; the last one must stay below 2^31.
    if (result == 0) {
        table->lastBlockSize = std::int32_t(lengths[blockCount]);
        std::int64_t offset = headerSize;
        for (std::int64_t i = 0; i < blockCount; ++i) {
            const std::int64_t length = lengths[i];
            lengths[i] = offset;
            offset += length;
        }
        lengths[blockCount] = offset;
        if (offset >= COMPRESSED_FILE_LIMIT) {
            result = decodeError(CHECK_LAYOUT, DECODE_BROKEN);
        }
    }
    // 10. The offset index: a coarse offset every 16 blocks, a delta for each.
    if (result == 0) {
        for (std::size_t k = 0; k < coarseCount; ++k) {
            const std::int64_t i = std::int64_t(k) * 16 < blockCount ? std::int64_t(k) * 16 : blockCount;
            table->coarseOffsets[k] = std::int32_t(lengths[i]);
        }
        for (std::int64_t i = 0; i <= blockCount; ++i) {
            const std::int64_t group = i / 16;
            table->offsetDeltas[i] = (i & 8) ? std::uint32_t(table->coarseOffsets[group + 1] - lengths[i])
                                             : std::uint32_t(lengths[i] - table->coarseOffsets[group]);
        }
    }
    // 11. Only the table is kept.
    std::free(lengths);
    std::free(header);
    if (result != 0) {
        std::free(table);
        return result;
    }
    *out = table;
    return 0;
}
