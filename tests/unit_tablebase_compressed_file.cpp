// Compressed tablebase files: the header checksum, the header checks and
// their error codes, and the block-offset index.
#include <gtest/gtest.h>

#include <random>

#include "tests/tablebase_compressed_support.h"

using namespace tbtest;

namespace {

// A CRC-32 by its definition, one bit at a time (reflected, polynomial
// 0xEDB88320), with the initial value and final XOR as parameters.
std::uint32_t bitwiseCrc32(const std::uint8_t* data, std::size_t n, std::uint32_t init, std::uint32_t xorOut)
{
    std::uint32_t crc = init;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ xorOut;
}

// A small valid file: blocks of four bytes (c = 2), each two literals of a
// two-symbol code, twice.
ImageLayout smallLayout(int blocks)
{
    std::uint8_t lengths[BLOCK_SYMBOLS] = {};
    lengths['x'] = 1;
    lengths['y'] = 1;
    ImageLayout layout;
    layout.codeLengths = codeLengthStream(lengths);
    for (int i = 0; i < blocks; ++i) {
        layout.blocks.push_back(bitString("0101 0000"));  // x y x y
        layout.compressedLengths.push_back(1);
    }
    layout.log2BlockSize = 2;
    layout.lastBlockSize = 0;  // 4
    return layout;
}

}  // namespace

TEST(TablebaseCompressedFile, ChecksumMatchesTheStandardCrcOfTheComplementedBytes)
{
    const std::uint8_t abc[3] = {'a', 'b', 'c'};
    EXPECT_EQ(tableChecksum(abc, 3), 0xCADBBEC2u);
    EXPECT_EQ(tableChecksum(abc, 0), 0u);
    // The bitwise reference is the standard CRC-32: its check value.
    const char* check = "123456789";
    EXPECT_EQ(bitwiseCrc32(reinterpret_cast<const std::uint8_t*>(check), 9, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xCBF43926u);
    std::mt19937 random(7);
    // Lengths around the eight bytes taken at once, and a start off their alignment.
    for (int n : {1, 3, 7, 8, 9, 15, 64, 1000, 8191, 8192}) {
        std::vector<std::uint8_t> data(n), complemented(n);
        for (int i = 0; i < n; ++i) {
            data[i] = std::uint8_t(random());
            complemented[i] = std::uint8_t(~data[i]);
        }
        EXPECT_EQ(tableChecksum(data.data(), n), bitwiseCrc32(complemented.data(), n, 0, 0)) << n;
        EXPECT_EQ(tableChecksum(data.data() + 1, n - 1), bitwiseCrc32(complemented.data() + 1, n - 1, 0, 0)) << n;
    }
    // One byte goes through the byte table alone.
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t byte = std::uint8_t(i);
        const std::uint8_t b = std::uint8_t(i ^ 0xFF);
        EXPECT_EQ(tableChecksum(&byte, 1), bitwiseCrc32(&b, 1, 0, 0)) << i;
    }
}

TEST(TablebaseCompressedFile, BannerIsOneFixedSixtyFourByteText)
{
    EXPECT_EQ(std::strlen(COMPRESSED_BANNER), 60u);
    EXPECT_EQ(std::string(COMPRESSED_BANNER, 58), "Corvina compressed endgame table: 8 KB blocks, version 1.0");
    for (int i = 0; i < 58; ++i) EXPECT_TRUE(COMPRESSED_BANNER[i] >= 32 && COMPRESSED_BANNER[i] < 127);
    EXPECT_EQ(COMPRESSED_BANNER[58], '\r');
    EXPECT_EQ(COMPRESSED_BANNER[59], '\n');
    for (int i = 60; i < 64; ++i) EXPECT_EQ(COMPRESSED_BANNER[i], 0);
}

TEST(TablebaseCompressedFile, HeaderDefectsGiveTheirCodes)
{
    const Bytes good = buildImage(smallLayout(1));
    CompressedTable* table = nullptr;
    ASSERT_EQ(openImage(good, &table), 0);
    std::free(table);

    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        bool fixSum;
        int expected;
    };
    const Case cases[] = {
        {"79 bytes", [](Bytes& b) { b.resize(79); }, false, decodeError(CHECK_SHORT_FIXED_HEADER, DECODE_READ_ERROR)},
        {"empty", [](Bytes& b) { b.clear(); }, false, decodeError(CHECK_SHORT_FIXED_HEADER, DECODE_READ_ERROR)},
        {"banner byte", [](Bytes& b) { b[10] ^= 0x20; }, true, decodeError(CHECK_BANNER, DECODE_READ_ERROR)},
        {"banner NUL", [](Bytes& b) { b[63] = 1; }, true, decodeError(CHECK_BANNER, DECODE_READ_ERROR)},
        {"c = 17", [](Bytes& b) { b[LOG2_BLOCK_SIZE_FIELD] = 17; }, true,
         decodeError(CHECK_HEADER_SIZES, DECODE_BROKEN)},
        {"H = 83", [](Bytes& b) { writeBigEndian32(b.data() + HEADER_SIZE_FIELD, 83); }, false,
         decodeError(CHECK_HEADER_SIZES, DECODE_BROKEN)},
        {"H negative", [](Bytes& b) { writeBigEndian32(b.data() + HEADER_SIZE_FIELD, 0x80000000u); }, false,
         decodeError(CHECK_HEADER_SIZES, DECODE_BROKEN)},
        {"23 distances", [](Bytes& b) { b[DISTANCE_COUNT_FIELD] = 23; }, true,
         decodeError(CHECK_DISTANCE_COUNT, DECODE_BROKEN)},
        {"format tag", [](Bytes& b) { b[FORMAT_TAG_FIELD + 3] ^= 1; }, true,
         decodeError(CHECK_FORMAT_TAG, DECODE_BROKEN)},
        {"checksum + 1",
         [](Bytes& b) {
             const std::uint32_t h = readBigEndian32(b.data() + HEADER_SIZE_FIELD);
             writeBigEndian32(b.data() + h - 4, readBigEndian32(b.data() + h - 4) + 1);
         },
         false, decodeError(CHECK_HEADER_CHECKSUM, DECODE_BROKEN)},
        {"header byte", [](Bytes& b) { b[COMPRESSED_FIXED_HEADER + 9] ^= 4; }, false,
         decodeError(CHECK_HEADER_CHECKSUM, DECODE_BROKEN)},
        {"truncated header", [](Bytes& b) { b.resize(100); }, false,
         decodeError(CHECK_SHORT_HEADER, DECODE_READ_ERROR)},
        // a header size far beyond the file is a short read, not a 2 GB allocation
        {"H = 2^31 - 1", [](Bytes& b) { writeBigEndian32(b.data() + HEADER_SIZE_FIELD, 0x7FFFFFFF); }, false,
         decodeError(CHECK_SHORT_HEADER, DECODE_READ_ERROR)},
        // block counts whose records and size stream do not fit the header
        {"N = 0", [](Bytes& b) { writeBigEndian32(b.data() + BLOCK_COUNT_FIELD, 0); }, true,
         decodeError(CHECK_LAYOUT, DECODE_BROKEN)},
        {"N = 2^32 - 1", [](Bytes& b) { writeBigEndian32(b.data() + BLOCK_COUNT_FIELD, 0xFFFFFFFFu); }, true,
         decodeError(CHECK_LAYOUT, DECODE_BROKEN)},
        {"N = 10", [](Bytes& b) { writeBigEndian32(b.data() + BLOCK_COUNT_FIELD, 10); }, true,
         decodeError(CHECK_LAYOUT, DECODE_BROKEN)},
    };
    for (const Case& c : cases) {
        Bytes image = good;
        c.spoil(image);
        if (c.fixSum) fixChecksum(image);
        table = reinterpret_cast<CompressedTable*>(&image);  // must be cleared
        EXPECT_EQ(openImage(image, &table), c.expected) << c.what;
        EXPECT_EQ(table, nullptr) << c.what;
    }
    EXPECT_EQ(openImage(good, nullptr), decodeError(CHECK_NO_RESULT, DECODE_BAD_PARAMETER));
}

TEST(TablebaseCompressedFile, CodeLengthStreamDefects)
{
    struct Case {
        const char* what;
        Bytes stream;
        int expected;
    };
    std::uint8_t lengths[BLOCK_SYMBOLS] = {};
    lengths[1] = 1;
    lengths[2] = 2;  // 1 and 2: not complete
    std::uint8_t three[BLOCK_SYMBOLS] = {};
    three[1] = three[2] = three[3] = 1;  // three codes of one bit: unpaired
    const Case cases[] = {
        {"incomplete code", codeLengthStream(lengths), decodeError(CHECK_CODE, DECODE_BROKEN)},
        {"unpaired code", codeLengthStream(three), decodeError(CHECK_CODE, DECODE_BROKEN)},
        // long form whose own 128 lengths have a zero run too far
        {"zero run", bitString("0 0 00001 1 1 0 1111 0 1111 0 1111 0 1111 0 1111 0 1111 0 1111 0 1111 0 1111"),
         decodeError(CHECK_CODE_LENGTHS, DECODE_BROKEN)},
        // a width of 20 bits
        {"wide field", bitString("0 0 10100"), decodeError(CHECK_CODE_LENGTHS, DECODE_BROKEN)},
        // the stream ends before its lengths do: it would run into the checksum
        {"stream too short", bitString("0 0 00011 001"), decodeError(CHECK_CODE_LENGTHS, DECODE_BROKEN)},
    };
    for (const Case& c : cases) {
        ImageLayout layout = smallLayout(1);
        layout.codeLengths = c.stream;
        CompressedTable* table = nullptr;
        EXPECT_EQ(openImage(buildImage(layout), &table), c.expected) << c.what;
        EXPECT_EQ(table, nullptr);
    }
}

TEST(TablebaseCompressedFile, BlockOffsetsFollowTheLengths)
{
    // 1, 20 and 32 blocks with distinct lengths; 16 blocks all stored (the
    // eight of the second half span 65,536 bytes, more than 16-bit
    // differences hold); 4 blocks of 65,536 bytes with c = 16.
    struct Case {
        int log2;
        std::vector<int> lengths;
    };
    std::vector<Case> cases;
    cases.push_back({13, {5}});
    for (int n : {20, 32}) {
        Case c{13, {}};
        for (int i = 0; i < n; ++i) c.lengths.push_back(1 + (i * 977) % 8191);
        cases.push_back(c);
    }
    cases.push_back({13, std::vector<int>(17, 8192)});
    cases.push_back({16, std::vector<int>(20, 65536)});
    for (const Case& c : cases) {
        ImageLayout layout = smallLayout(0);
        layout.log2BlockSize = c.log2;
        layout.compressedLengths = c.lengths;
        layout.lastBlockSize = 7;
        CompressedTable* table = nullptr;
        const Bytes image = buildImage(layout);  // the blocks are not needed to open it
        ASSERT_EQ(openImage(image, &table), 0) << c.lengths.size();
        const std::int64_t h = readBigEndian32(image.data() + HEADER_SIZE_FIELD);
        EXPECT_EQ(table->blockCount, int(c.lengths.size()));
        EXPECT_EQ(table->blockSize, 1 << c.log2);
        EXPECT_EQ(table->lastBlockSize, 7);
        std::int64_t offset = h;
        for (std::size_t i = 0; i <= c.lengths.size(); ++i) {
            EXPECT_EQ(blockOffset(table, unsigned(i)), offset) << "block " << i << " of " << c.lengths.size();
            if (i < c.lengths.size()) offset += c.lengths[i];
        }
        if (c.lengths.size() == 1) {
            EXPECT_EQ(table->coarseOffsets[0], h);
            EXPECT_EQ(table->coarseOffsets[1], h + 5);
        }
        std::free(table);
    }
}

TEST(TablebaseCompressedFile, OffsetsMustStayBelowTwoGigabytes)
{
    // 32,768 blocks of 65,536 bytes end at 2^31 + H.
    ImageLayout layout = smallLayout(0);
    layout.log2BlockSize = 16;
    layout.compressedLengths.assign(32768, 65536);
    CompressedTable* table = nullptr;
    EXPECT_EQ(openImage(buildImage(layout), &table), decodeError(CHECK_LAYOUT, DECODE_BROKEN));
    EXPECT_EQ(table, nullptr);
    layout.compressedLengths.resize(32000);
    layout.compressedLengths.back() = 1;
    const Bytes image = buildImage(layout);
    ASSERT_EQ(openImage(image, &table), 0);
    EXPECT_EQ(std::int64_t(blockOffset(table, 32000)), std::int64_t(31999) * 65536 + 1 + std::int64_t(image.size()));
    std::free(table);
}

TEST(TablebaseCompressedFile, BlockReadChecks)
{
    // The block is larger than the input buffer (c = 14, last block 100
    // bytes long but 9,000 compressed), is cut short, or lies past the file.
    ImageLayout layout = smallLayout(1);
    layout.log2BlockSize = 14;
    layout.compressedLengths = {9000};
    layout.lastBlockSize = 100;
    EXPECT_EQ(readImage(buildImage(layout)).code, decodeError(CHECK_COMPRESSED_LENGTH, DECODE_BROKEN));
    layout.lastBlockSize = 0;  // 16,384 bytes: more than the state's buffer
    EXPECT_EQ(readImage(buildImage(layout)).code, decodeError(CHECK_BLOCK_CAPACITY, DECODE_BAD_PARAMETER));

    layout = smallLayout(3);
    Bytes image = buildImage(layout);
    ReadBack back = readImage(image);
    ASSERT_EQ(back.code, 0);
    EXPECT_EQ(back.data, Bytes({'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y'}));
    image.pop_back();  // the last block's byte is missing
    back = readImage(image);
    EXPECT_EQ(back.code, decodeError(CHECK_BLOCK_READ, DECODE_READ_ERROR));
    EXPECT_EQ(back.blocks, 2);
}
