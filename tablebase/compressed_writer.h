// Writes block-compressed tablebase files in the layout that the reader
// checks (tablebase/compressed_file.h): blocks of TB_BLOCK_SIZE, each LZ77-coded with
// the file's 24 match distances and one canonical prefix code, or stored
// when coding does not make it shorter.
#ifndef CORVINA_TABLEBASE_COMPRESSED_WRITER_H
#define CORVINA_TABLEBASE_COMPRESSED_WRITER_H

#include <cstdint>
#include <vector>

constexpr int WRITER_MAX_CODE_LENGTH = 20;         // block code; longer than the 13 direct bits
constexpr int WRITER_MAX_LENGTH_CODE_LENGTH = 15;  // the two codes of the code lengths

// How the writer decides, for tests that want one path or the other.
struct CompressionSettings {
    bool storeAll = false;  // every block stored
    int minimumMatch = 3;   // shorter matches become literals
};

struct CompressionReport {
    std::int64_t blocks = 0;
    std::int64_t storedBlocks = 0;
    std::int64_t headerSize = 0;
    std::int64_t fileSize = 0;
};

// Compresses one table side (or extent) of size bytes into a complete file
// image. False, with a message in *error, when the data cannot be written
// in this format (empty, or the file would reach 2 GiB).
bool compressTableData(const std::uint8_t* data, std::int64_t size, std::vector<std::uint8_t>& file, const char** error,
                       const CompressionSettings& settings = CompressionSettings(),
                       CompressionReport* report = nullptr);

// Huffman code lengths for the given symbol counts, none longer than
// maxLength; symbols with count 0 get length 0. One used symbol gets length 1.
void buildCodeLengths(const std::uint64_t* counts, int n, int maxLength, std::uint8_t* lengths);

// Bits written most significant first, as the reader takes them.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    std::uint32_t pending = 0;  // bits not yet in a whole byte
    int pendingBits = 0;
};
void putBits(BitWriter* writer, std::uint32_t value, int count);  // count up to 24
void flushBits(BitWriter* writer);                                // pads to a byte with zeros

// The code-length stream of the block code's 1024 lengths.
void writeCodeLengths(BitWriter* out, const std::uint8_t* lengths);

#endif
