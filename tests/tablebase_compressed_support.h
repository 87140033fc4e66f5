// Helpers for the compressed-tablebase tests: hand-made file images, bit
// strings written as text, reading a whole image back through the engine's
// reader, and damaged blocks that still decode.
#ifndef CORVINA_TESTS_TABLEBASE_COMPRESSED_SUPPORT_H
#define CORVINA_TESTS_TABLEBASE_COMPRESSED_SUPPORT_H

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tablebase/block_decoder.h"
#include "tablebase/compressed_file.h"
#include "tablebase/compressed_writer.h"

namespace tbtest {

using Bytes = std::vector<std::uint8_t>;

// "0 10 110" -> the bits in order, most significant first, padded with zeros.
inline Bytes bitString(const std::string& text)
{
    BitWriter writer;
    for (char c : text) {
        if (c == '0' || c == '1') putBits(&writer, std::uint32_t(c - '0'), 1);
    }
    flushBits(&writer);
    return writer.bytes;
}

inline void appendBits(std::string& text, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) text += char('0' + ((value >> i) & 1));
}

// A file image with every field given by hand; the checksum is made right
// unless the test spoils it afterwards.
struct ImageLayout {
    int log2BlockSize = 13;
    std::vector<int> compressedLengths;  // one per block; 2^c is written as 0
    int lastBlockSize = 0;               // 2^c is written as 0
    std::array<int, MATCH_DISTANCE_COUNT> distances{};
    Bytes codeLengths;          // the code-length stream, whole bytes
    std::vector<Bytes> blocks;  // the compressed bytes, in order
};

inline void fixChecksum(Bytes& image)
{
    const std::uint32_t h = readBigEndian32(image.data() + HEADER_SIZE_FIELD);
    writeBigEndian32(image.data() + h - 4, tableChecksum(image.data(), int(h - 4)));
}

inline Bytes buildImage(const ImageLayout& layout)
{
    const int c = layout.log2BlockSize;
    const std::int64_t n = std::int64_t(layout.compressedLengths.size());
    BitWriter sizes;
    auto put = [&](int v) {
        if (c > 0) putBits(&sizes, std::uint32_t(v) & ((1u << c) - 1), c);
    };
    for (int l : layout.compressedLengths) put(l);
    put(layout.lastBlockSize);
    for (int d : layout.distances) put(d);
    flushBits(&sizes);
    const std::size_t h = std::size_t(sizeStreamOffset(n)) + sizes.bytes.size() + layout.codeLengths.size() + 4;
    Bytes image(h, 0);
    std::memcpy(image.data(), COMPRESSED_BANNER, COMPRESSED_BANNER_SIZE);
    writeBigEndian32(image.data() + HEADER_SIZE_FIELD, std::uint32_t(h));
    image[LOG2_BLOCK_SIZE_FIELD] = std::uint8_t(c);
    image[DISTANCE_COUNT_FIELD] = MATCH_DISTANCE_COUNT;
    writeBigEndian32(image.data() + BLOCK_COUNT_FIELD, std::uint32_t(n));
    writeBigEndian32(image.data() + FORMAT_TAG_FIELD, COMPRESSED_FORMAT_TAG);
    std::memcpy(image.data() + sizeStreamOffset(n), sizes.bytes.data(), sizes.bytes.size());
    std::memcpy(image.data() + sizeStreamOffset(n) + sizes.bytes.size(), layout.codeLengths.data(),
                layout.codeLengths.size());
    fixChecksum(image);
    for (const Bytes& b : layout.blocks) image.insert(image.end(), b.begin(), b.end());
    return image;
}

// A file that declares bytes of table data in 8 KB blocks of one compressed
// byte each, without the blocks themselves: enough for registration, which
// reads only the header.
inline Bytes headerOnlyImage(std::int64_t bytes)
{
    ImageLayout layout;
    const std::int64_t blocks = (bytes + 8191) / 8192;
    layout.compressedLengths.assign(std::size_t(blocks), 1);
    layout.lastBlockSize = int(bytes - (blocks - 1) * 8192);
    layout.codeLengths = bitString("1");
    return buildImage(layout);
}

inline bool writeImageFile(const std::string& path, const Bytes& image)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && ok;
}

// The code-length stream of a set of 1024 lengths.
inline Bytes codeLengthStream(const std::uint8_t* lengths)
{
    BitWriter writer;
    writeCodeLengths(&writer, lengths);
    flushBits(&writer);
    return writer.bytes;
}

// An image held in a memory stream.
struct MemoryFile {
    Bytes bytes;
    std::FILE* file = nullptr;
    explicit MemoryFile(const Bytes& image)
    {
        bytes.assign(image.begin(), image.end());
        if (bytes.empty()) {
            file = std::tmpfile();
        } else {
            file = fmemopen(bytes.data(), bytes.size(), "rb");
        }
    }
    ~MemoryFile()
    {
        if (file != nullptr) std::fclose(file);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
};

inline int openImage(const Bytes& image, CompressedTable** table)
{
    MemoryFile f(image);
    return openCompressedTable(table, f.file);
}

// Opens an image and expands every block, each into a buffer of exactly the
// block and the decoder's spare bytes (so that a sanitizer sees any write
// past them). The first non-zero code is returned.
struct ReadBack {
    int code = 0;
    Bytes data;
    int blocks = 0;
};

inline ReadBack readImage(const Bytes& image)
{
    ReadBack result;
    MemoryFile f(image);
    CompressedTable* table = nullptr;
    result.code = openCompressedTable(&table, f.file);
    if (result.code != 0) return result;
    DecodeState* state = nullptr;
    result.code = newDecodeState(&state, TB_BLOCK_SIZE);
    for (int b = 0; result.code == 0 && b < table->blockCount; ++b) {
        const int size = b == table->blockCount - 1 ? table->lastBlockSize : table->blockSize;
        std::uint8_t* out = static_cast<std::uint8_t*>(std::malloc(std::size_t(size) + DECODE_OUTPUT_SLACK));
        result.code = initDecodeState(state, TB_BLOCK_SIZE, out);
        if (result.code == 0) result.code = loadCompressedBlock(state, table, f.file, b);
        if (result.code == 0) result.code = expandBlock(state, table, state->expectedSize);
        if (result.code == 0) {
            result.data.insert(result.data.end(), out, out + state->expectedSize);
            ++result.blocks;
        }
        std::free(out);
    }
    std::free(state);
    std::free(table);
    return result;
}

inline Bytes compress(const Bytes& data, const CompressionSettings& settings = CompressionSettings(),
                      CompressionReport* report = nullptr)
{
    Bytes file;
    const char* error = nullptr;
    if (!compressTableData(data.data(), std::int64_t(data.size()), file, &error, settings, report)) file.clear();
    return file;
}

// Damage that the header cannot show. The first bit of a block whose flip
// leaves every block decodable and changes the bytes accepted by wanted
// (given the expanded data before and after), or an empty image.
template <class Wanted> Bytes flipBitThatStillDecodes(const Bytes& image, int block, Wanted wanted)
{
    const ReadBack intact = readImage(image);
    CompressedTable* table = nullptr;
    if (intact.code != 0 || openImage(image, &table) != 0) return {};
    const std::int64_t first = blockOffset(table, unsigned(block)) * std::int64_t(8);
    const std::int64_t end = blockOffset(table, unsigned(block) + 1) * std::int64_t(8);
    std::free(table);
    for (std::int64_t bit = first; bit < end; ++bit) {
        Bytes damaged = image;
        damaged[std::size_t(bit / 8)] ^= std::uint8_t(0x80 >> (bit % 8));
        const ReadBack back = readImage(damaged);
        if (back.code == 0 && back.data != intact.data && wanted(intact.data, back.data)) return damaged;
    }
    return {};
}

// Blocks i and j exchanged together with their length fields, the header
// checksum made right: each block decodes, in the other's place.
inline Bytes swapBlocks(const Bytes& image, int i, int j)
{
    CompressedTable* table = nullptr;
    if (openImage(image, &table) != 0) return {};
    const int n = table->blockCount;
    const int c = table->log2BlockSize;
    std::vector<Bytes> blocks;
    for (int b = 0; b < n; ++b)
        blocks.emplace_back(image.begin() + blockOffset(table, unsigned(b)),
                            image.begin() + blockOffset(table, unsigned(b) + 1));
    std::free(table);
    std::swap(blocks[std::size_t(i)], blocks[std::size_t(j)]);
    const std::size_t header = readBigEndian32(image.data() + HEADER_SIZE_FIELD);
    Bytes swapped(image.begin(), image.begin() + std::ptrdiff_t(header));
    for (int b = 0; b < n; ++b) {
        const std::uint32_t length = std::uint32_t(blocks[std::size_t(b)].size()) & ((1u << c) - 1);
        for (int k = 0; k < c; ++k) {
            const std::int64_t bit = sizeStreamOffset(n) * 8 + std::int64_t(b) * c + k;
            const std::uint8_t mask = std::uint8_t(0x80 >> (bit % 8));
            std::uint8_t& byte = swapped[std::size_t(bit / 8)];
            byte = (length >> (c - 1 - k)) & 1 ? byte | mask : byte & ~mask;
        }
    }
    fixChecksum(swapped);
    for (const Bytes& b : blocks) swapped.insert(swapped.end(), b.begin(), b.end());
    return swapped;
}

}  // namespace tbtest

#endif
