// Our writer against our reader: round trips on random and structured data,
// and a bounded random-mutation run over headers and blocks that must never
// read or write outside a buffer (the address-sanitizer build checks that).
#include <gtest/gtest.h>

#include <random>

#include "tests/tablebase_compressed_support.h"

using namespace tbtest;

namespace {

Bytes randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data(n);
    for (auto& b : data) b = std::uint8_t(random());
    return data;
}

// Table-like data: long runs of a few values with a structure of 64-entry
// rows, some noise, and zeros.
Bytes structuredBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row = i / 64;
        std::uint8_t v = std::uint8_t((row * 3 + (i % 64) / 8) % 7);
        if ((i / 5000) % 4 == 1) v = 0;
        if (random() % 50 == 0) v = std::uint8_t(random() % 200 + 20);
        data[i] = v;
    }
    return data;
}

}  // namespace

TEST(TablebaseCompressedRoundTrip, WriterOutputReadsBackExactly)
{
    struct Case {
        const char* what;
        Bytes data;
        CompressionSettings settings;
        int expect;  // 0: nothing more, 1: every block coded and small, 2: every block stored
    };
    CompressionSettings storeAll;
    storeAll.storeAll = true;
    CompressionSettings shortMatches;
    shortMatches.minimumMatch = 1;
    const std::vector<Case> cases = {
        {"one byte", Bytes{42}, {}, 2},
        {"random, one block short", randomBytes(8191, 1), {}, 0},
        {"random, one block", randomBytes(8192, 2), {}, 0},
        {"random, one block and a byte", randomBytes(8193, 3), {}, 0},
        {"random, 40 blocks", randomBytes(40 * 8192 - 17, 9), {}, 0},
        {"zeros", Bytes(100000, 0), {}, 1},
        {"one value", Bytes(3 * 8192, 0x81), {}, 1},
        {"structured", structuredBytes(300000, 4), {}, 1},
        {"structured, matches of 1 byte up", structuredBytes(70000, 5), shortMatches, 1},
        {"structured, stored", structuredBytes(20000, 6), storeAll, 2},
        {"half random",
         [] {
             Bytes d = structuredBytes(50000, 7);
             Bytes r = randomBytes(30000, 8);
             d.insert(d.begin() + 16384, r.begin(), r.end());
             return d;
         }(),
         {},
         0},
    };
    for (const Case& c : cases) {
        CompressionReport report;
        const Bytes file = compress(c.data, c.settings, &report);
        ASSERT_FALSE(file.empty()) << c.what;
        EXPECT_EQ(std::int64_t(file.size()), report.fileSize) << c.what;
        const ReadBack back = readImage(file);
        ASSERT_EQ(back.code, 0) << c.what;
        EXPECT_TRUE(back.data == c.data) << c.what;
        EXPECT_EQ(report.blocks, std::int64_t((c.data.size() + 8191) / 8192)) << c.what;
        if (c.expect == 1) {
            EXPECT_EQ(report.storedBlocks, 0) << c.what;
            EXPECT_LT(file.size(), c.data.size() / 4) << c.what;
        } else if (c.expect == 2) {
            EXPECT_EQ(report.storedBlocks, report.blocks) << c.what;
        }
    }
    Bytes file;
    const char* error = nullptr;
    EXPECT_FALSE(compressTableData(nullptr, 0, file, &error));
}

TEST(TablebaseCompressedRoundTrip, SkewedDataUsesCodesLongerThanTheDirectBits)
{
    // Symbol counts falling by half from one to the next give a deep code.
    Bytes data;
    std::mt19937 random(11);
    for (int v = 0; v < 18; ++v) {
        for (int k = 0; k < (1 << (18 - v)); ++k) data.push_back(std::uint8_t(v * 10 + 1));
    }
    std::shuffle(data.begin(), data.end(), random);
    CompressionSettings literalsOnly;
    literalsOnly.minimumMatch = 1 << 20;
    const Bytes file = compress(data, literalsOnly);
    CompressedTable* table = nullptr;
    ASSERT_EQ(openImage(file, &table), 0);
    bool deep = false;
    for (int i = 0; i < (1 << BLOCK_DIRECT_BITS); ++i) deep = deep || table->decodeTable[i] < 0;
    std::free(table);
    EXPECT_TRUE(deep);
    const ReadBack back = readImage(file);
    ASSERT_EQ(back.code, 0);
    EXPECT_TRUE(back.data == data);
}

namespace {

// One mutated input: bytes flipped or set, header fields rewritten (with the
// checksum made right or not), cut short or lengthened.
Bytes mutate(const Bytes& seed, std::mt19937& random)
{
    Bytes b = seed;
    const std::uint32_t h = readBigEndian32(b.data() + HEADER_SIZE_FIELD);
    const int edits = 1 + int(random() % 4);
    bool inHeader = false;
    for (int e = 0; e < edits; ++e) {
        switch (random() % 8) {
        case 0:
        case 1: {  // a bit anywhere
            const std::size_t at = random() % b.size();
            b[at] ^= std::uint8_t(1u << (random() % 8));
            inHeader = inHeader || at < h;
            break;
        }
        case 2:
        case 3: {  // a byte in the header behind the fixed fields
            const std::size_t at = 68 + random() % (h - 72);
            b[at] = std::uint8_t(random());
            inHeader = true;
            break;
        }
        case 4: {  // a fixed field
            static const int fields[] = {HEADER_SIZE_FIELD + 3, LOG2_BLOCK_SIZE_FIELD, BLOCK_COUNT_FIELD + 3,
                                         HEADER_SIZE_FIELD + 2, BLOCK_COUNT_FIELD + 2};
            b[std::size_t(fields[random() % 5])] = std::uint8_t(random() % 32);
            inHeader = true;
            break;
        }
        case 5:  // cut short
            b.resize(std::size_t(random() % b.size()) + 1);
            break;
        case 6:  // a block byte
            if (b.size() > h) b[h + random() % (b.size() - h)] = std::uint8_t(random());
            break;
        default:  // lengthened
            b.resize(b.size() + random() % 64, std::uint8_t(random()));
            break;
        }
    }
    if (inHeader && random() % 4 != 0 && b.size() >= COMPRESSED_MIN_HEADER) {
        const std::uint32_t size = readBigEndian32(b.data() + HEADER_SIZE_FIELD);
        if (size >= COMPRESSED_MIN_HEADER && size <= b.size()) fixChecksum(b);
    }
    return b;
}

std::vector<Bytes> fuzzSeeds()
{
    std::vector<Bytes> seeds;
    seeds.push_back(compress(structuredBytes(700, 21)));
    seeds.push_back(compress(structuredBytes(8192 + 333, 22)));
    CompressionSettings shortMatches;
    shortMatches.minimumMatch = 1;
    seeds.push_back(compress(structuredBytes(2000, 23), shortMatches));
    Bytes mixed = randomBytes(400, 24);
    Bytes tail = structuredBytes(500, 25);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    seeds.push_back(compress(mixed));
    return seeds;
}

// A quarter of a million inputs per part; four parts make the million.
void runMutations(unsigned part)
{
    const std::vector<Bytes> seeds = fuzzSeeds();
    for (const Bytes& s : seeds) ASSERT_EQ(readImage(s).code, 0);
    std::mt19937 random(1000 + part);
    int opened = 0;
    int decoded = 0;
    constexpr int INPUTS = 250000;
    for (int i = 0; i < INPUTS; ++i) {
        const Bytes input = mutate(seeds[std::size_t(i) % seeds.size()], random);
        const ReadBack back = readImage(input);
        const int kind = decodeErrorKind(back.code);
        ASSERT_TRUE(back.code == 0 || kind == DECODE_READ_ERROR || kind == DECODE_BROKEN ||
                    kind == DECODE_BAD_PARAMETER)
            << "input " << i << " code " << back.code;
        if (back.code == 0 || (back.code >> 8) >= CHECK_LOAD_STATE) ++opened;
        if (back.code == 0) ++decoded;
    }
    // The mutations reach the block decoder, not only the header checks.
    EXPECT_GT(opened, INPUTS / 10);
    EXPECT_GT(decoded, INPUTS / 50);
}

}  // namespace

TEST(TablebaseCompressedFuzz, MutatedFilesPart1) { runMutations(1); }
TEST(TablebaseCompressedFuzz, MutatedFilesPart2) { runMutations(2); }
TEST(TablebaseCompressedFuzz, MutatedFilesPart3) { runMutations(3); }
TEST(TablebaseCompressedFuzz, MutatedFilesPart4) { runMutations(4); }
