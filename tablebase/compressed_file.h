// Block-compressed tablebase files (".emd"): the header layout that the
// reader and our own writer share, the header checksum, and the in-memory
// record that opening a file builds from its header.
//
// Layout, all integers big-endian (H = header size, N = blocks, c = log2 of
// the block size):
//   0   64     COMPRESSED_BANNER
//   64  4      H
//   68  2      reserved, written as zero, not read
//   70  1      c
//   71  1      MATCH_DISTANCE_COUNT
//   72  4      N
//   76  4      COMPRESSED_FORMAT_TAG
//   80  8N     one record per block: the checksum of the block's uncompressed
//              bytes, then four zero bytes (not read); every block read is
//              checked against it
//   ..         size stream: N compressed lengths, the last block's length and
//              the 24 match distances, c bits each (a length of 0 means 2^c)
//   ..         code-length stream of the block code
//   H-4 4      tableChecksum of bytes 0 .. H-5
//   H          the compressed blocks, back to back
#ifndef CORVINA_TABLEBASE_COMPRESSED_FILE_H
#define CORVINA_TABLEBASE_COMPRESSED_FILE_H

#include <cstdint>
#include <cstdio>

// Table data, compressed or not, is read in blocks of 8 KB: the unit of the
// block cache, and the block size of every compressed file the engine reads
// or writes.
constexpr int TB_LOG2_BLOCK_SIZE = 13;
constexpr int TB_BLOCK_SIZE = 1 << TB_LOG2_BLOCK_SIZE;

// Error codes: (check number << 8) | kind; 0 is success.
constexpr int DECODE_READ_ERROR = 2;
constexpr int DECODE_NO_MEMORY = 5;
constexpr int DECODE_BROKEN = 6;
constexpr int DECODE_BAD_PARAMETER = 7;

constexpr int decodeError(int check, int kind) { return check << 8 | kind; }
constexpr int decodeErrorKind(int code) { return code & 0xFF; }

constexpr int COMPRESSED_BANNER_SIZE = 64;
// The files this engine reads and writes: a 58-character text, CR, LF and four NULs.
inline constexpr char COMPRESSED_BANNER[COMPRESSED_BANNER_SIZE + 1] =
    "Corvina compressed endgame table: 8 KB blocks, version 1.0\r\n\0\0\0";
static_assert(COMPRESSED_BANNER[58] == '\r' && COMPRESSED_BANNER[59] == '\n' && COMPRESSED_BANNER[63] == 0);

constexpr std::uint32_t COMPRESSED_FORMAT_TAG = 0x004001F5;
constexpr int COMPRESSED_FIXED_HEADER = 80;  // the fields before the block records
constexpr int COMPRESSED_MIN_HEADER = 84;    // the fixed fields and the checksum
constexpr int BLOCK_RECORD_SIZE = 8;
constexpr int MAX_LOG2_BLOCK_SIZE = 16;
constexpr int MATCH_DISTANCE_COUNT = 24;

// Offsets of the fixed header fields.
constexpr int HEADER_SIZE_FIELD = 64;
constexpr int LOG2_BLOCK_SIZE_FIELD = 70;
constexpr int DISTANCE_COUNT_FIELD = 71;
constexpr int BLOCK_COUNT_FIELD = 72;
constexpr int FORMAT_TAG_FIELD = 76;

// The block code: 256 literals and 24 distances x 32 length codes.
constexpr int LITERAL_SYMBOLS = 256;
constexpr int MATCH_LENGTH_CODES = 32;
constexpr int BLOCK_SYMBOLS = LITERAL_SYMBOLS + MATCH_DISTANCE_COUNT * MATCH_LENGTH_CODES;  // 1024
constexpr int BLOCK_DIRECT_BITS = 13;
constexpr int BLOCK_DECODE_TABLE_SIZE = (1 << BLOCK_DIRECT_BITS) + 2 * BLOCK_SYMBOLS;

// Compressed files keep their offsets in 32 bits.
constexpr std::int64_t COMPRESSED_FILE_LIMIT = std::int64_t(1) << 31;

// Header-check numbers of the reader.
constexpr int CHECK_NO_RESULT = 644;
constexpr int CHECK_SHORT_FIXED_HEADER = 648;
constexpr int CHECK_BANNER = 650;
constexpr int CHECK_HEADER_SIZES = 657;
constexpr int CHECK_DISTANCE_COUNT = 660;
constexpr int CHECK_FORMAT_TAG = 665;
constexpr int CHECK_HEADER_MEMORY = 667;
constexpr int CHECK_SHORT_HEADER = 671;
constexpr int CHECK_HEADER_CHECKSUM = 677;
constexpr int CHECK_LAYOUT = 680;  // block records and streams do not fit the header, or offsets reach 2^31
constexpr int CHECK_LENGTHS_MEMORY = 689;
constexpr int CHECK_TABLE_MEMORY = 697;
constexpr int CHECK_CODE_LENGTHS = 742;
constexpr int CHECK_CODE = 748;
// A block that expands but is not the block its record describes.
constexpr int CHECK_BLOCK_CHECKSUM = 876;

struct DecodeState;

// What is kept of a file's header: one allocation per registered extent,
// freed with std::free. Block offsets are held as coarse offsets, one per 16
// blocks, and 32-bit differences from them, which no block lengths can wrap.
// The checksums of the blocks' records are kept too, 4 bytes a block.
struct CompressedTable {
    std::int16_t decodeTable[BLOCK_DECODE_TABLE_SIZE];
    std::int32_t distances[MATCH_DISTANCE_COUNT];  // negated: added to the write position
    std::int32_t* coarseOffsets;                   // blockCount / 16 + 2 entries
    std::uint32_t* offsetDeltas;                   // blockCount + 1 entries
    std::uint32_t* blockChecksums;                 // blockCount entries
    std::int32_t log2BlockSize;
    std::int32_t blockSize;
    std::int32_t lastBlockSize;
    std::int32_t blockCount;
};

// The checksum of headers and blocks: a CRC-32 (initial value 0, no final
// inversion) of the complemented bytes.
std::uint32_t tableChecksum(const std::uint8_t* data, int length);

// Reads and checks the header of a file positioned at its start; *out gets
// the new table, or null on failure. Returns 0 or an error code.
int openCompressedTable(CompressedTable** out, std::FILE* file);
void freeCompressedTable(CompressedTable* table);
// The number of entries the file holds, of entrySize bytes each.
std::uint64_t compressedEntryCount(const CompressedTable* table, int entrySize);
// The file offset of block i; i = blockCount gives the end of the last block.
inline std::int32_t blockOffset(const CompressedTable* table, unsigned i)
{
    const unsigned group = i / 16;
    if (i & 8) {
        return std::int32_t(std::int64_t(table->coarseOffsets[group + 1]) - table->offsetDeltas[i]);
    }
    return std::int32_t(std::int64_t(table->coarseOffsets[group]) + table->offsetDeltas[i]);
}
// 0 when the size bytes of data have the checksum of block i's record, else
// an error code: a bit flipped inside a block, or blocks that changed places,
// may still decode, into values the table does not hold.
int checkBlockChecksum(const CompressedTable* table, int i, const std::uint8_t* data, int size);

// Reads block i of the file through the decode state into output, expands it
// and checks its checksum; output takes a whole block and the decoder's spare
// bytes behind it. *size gets the block's length. 0 or an error code.
int readCompressedBlock(DecodeState* state, const CompressedTable* table, std::FILE* file, int block,
                        std::uint8_t* output, int* size);

// Big-endian fields, shared by the reader and the writer.
inline std::uint32_t readBigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline void writeBigEndian32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// The bytes of the header before the size stream, and the size stream's bytes.
inline std::int64_t sizeStreamOffset(std::int64_t blockCount)
{
    return COMPRESSED_FIXED_HEADER + BLOCK_RECORD_SIZE * blockCount;
}
inline std::int64_t sizeStreamBytes(std::int64_t blockCount, int log2BlockSize)
{
    return (log2BlockSize * (blockCount + 1 + MATCH_DISTANCE_COUNT) + 7) / 8;
}

#endif
