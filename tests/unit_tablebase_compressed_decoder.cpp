// The block decoder: canonical codes, decode tables, code-length streams and
// the LZ77 block code, against hand-assembled bit strings.
#include <gtest/gtest.h>

#include "tests/tablebase_compressed_support.h"

using namespace tbtest;

namespace {

constexpr int broken(int check) { return decodeError(check, DECODE_BROKEN); }

std::vector<int> decodeAll(const std::vector<std::uint8_t>& lengths, int directBits, const std::string& bits, int count)
{
    std::vector<std::int16_t> table((1 << directBits) + 2 * lengths.size());
    EXPECT_EQ(buildDecodeTable(table.data(), lengths.data(), int(lengths.size()), directBits), 0);
    Bytes input = bitString(bits);
    input.resize(input.size() + 8, 0);
    BitStream stream;
    startBitStream(&stream, input.data(), std::int32_t(input.size() - 4));
    std::vector<int> symbols;
    for (int i = 0; i < count; ++i) symbols.push_back(decodeSymbol(&stream, table.data(), directBits));
    return symbols;
}

}  // namespace

TEST(TablebaseDecoder, CanonicalCodesFollowTheDeflateExample)
{
    // RFC 1951, 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) for A..H.
    const std::uint8_t lengths[8] = {3, 3, 3, 3, 3, 2, 4, 4};
    const std::uint32_t expected[8] = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
    std::uint32_t codes[8];
    assignCanonicalCodes(lengths, 8, codes);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(codes[i], expected[i]) << "symbol " << i;
    // The decode tables read that code back, with the codes in the direct
    // part and, with two direct bits, through the tree.
    const std::vector<std::uint8_t> v(lengths, lengths + 8);
    const std::string text = "00 010 011 100 101 110 1110 1111 00";
    const std::vector<int> order = {5, 0, 1, 2, 3, 4, 6, 7, 5};
    EXPECT_EQ(decodeAll(v, 8, text, 9), order);
    EXPECT_EQ(decodeAll(v, 2, text, 9), order);
}

TEST(TablebaseDecoder, DecodeTableChecksTheCode)
{
    struct Case {
        std::vector<std::uint8_t> lengths;
        int expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 3}, 0},
        {{1, 2, 3, 4}, broken(CHECK_UNPAIRED_CODES)},
        {{1, 1, 2}, broken(CHECK_UNPAIRED_CODES)},
        {{1, 1, 1, 1}, broken(CHECK_NO_ROOT)},
        {{2}, broken(CHECK_SINGLE_CODE)},
        {{0, 1}, 0},
        {{1, 32, 0}, broken(CHECK_LENGTH_TOO_LONG)},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> lengths = c.lengths;
        lengths.resize(LENGTH_CODE_SYMBOLS, 0);
        std::int16_t table[LENGTH_DECODE_TABLE_SIZE];
        EXPECT_EQ(buildDecodeTable(table, lengths.data(), LENGTH_CODE_SYMBOLS, LENGTH_CODE_DIRECT_BITS), c.expected)
            << "lengths of " << c.lengths.size() << " symbols, first " << (c.lengths.empty() ? 0 : c.lengths[0]);
    }
    // {1, 2, 3, 3}: the codes 0, 10, 110, 111.
    std::vector<std::uint8_t> lengths = {1, 2, 3, 3};
    lengths.resize(LENGTH_CODE_SYMBOLS, 0);
    EXPECT_EQ(decodeAll(lengths, 8, "111 110 10 0 0", 5), (std::vector<int>{3, 2, 1, 0, 0}));
}

TEST(TablebaseDecoder, CodesWithoutBitsYieldTheirSymbolAndTakeNothing)
{
    std::vector<std::uint8_t> none(LENGTH_CODE_SYMBOLS, 0);
    std::vector<std::uint8_t> single(LENGTH_CODE_SYMBOLS, 0);
    single[37] = 1;
    for (const auto& lengths : {none, single}) {
        std::int16_t table[LENGTH_DECODE_TABLE_SIZE];
        ASSERT_EQ(buildDecodeTable(table, lengths.data(), LENGTH_CODE_SYMBOLS, LENGTH_CODE_DIRECT_BITS), 0);
        Bytes input = bitString("1111 1111");
        input.resize(8, 0);
        BitStream stream;
        startBitStream(&stream, input.data(), 1);
        EXPECT_EQ(decodeSymbol(&stream, table, LENGTH_CODE_DIRECT_BITS), lengths[37] ? 37 : 0);
        EXPECT_EQ(bitsTaken(&stream), 0);
    }
}

TEST(TablebaseDecoder, BlockCodeLongerThanTheDirectBitsWalksTheTree)
{
    // Lengths 1 .. 20 for symbols 0 .. 19 and 20 again for symbol 1023: the
    // longest codes pass the 13 direct bits by 7.
    std::vector<std::uint8_t> lengths(BLOCK_SYMBOLS, 0);
    for (int s = 0; s < 20; ++s) lengths[s] = std::uint8_t(s + 1);
    lengths[1023] = 20;
    std::uint32_t codes[BLOCK_SYMBOLS];
    assignCanonicalCodes(lengths.data(), BLOCK_SYMBOLS, codes);
    const std::vector<int> symbols = {1023, 19, 0, 13, 14, 12, 1023, 5, 18};
    std::string text;
    for (int s : symbols) appendBits(text, codes[s], lengths[s]);
    EXPECT_EQ(decodeAll(lengths, BLOCK_DIRECT_BITS, text, int(symbols.size())), symbols);
}

TEST(TablebaseDecoder, ShortFormCodeLengths)
{
    struct Case {
        const char* bits;
        int n;
        int expected;
        std::vector<std::uint8_t> lengths;
    };
    const Case cases[] = {
        // width 3: 1, 2, 0 and two more zeros, 3
        {"0 00011 001 010 000 0010 011", 6, 0, {1, 2, 0, 0, 0, 3}},
        {"1", 64, 0, std::vector<std::uint8_t>(64, 0)},
        // width 0: every length 0, each followed by its run
        {"0 00000 1111 0000", 17, 0, std::vector<std::uint8_t>(17, 0)},
        // a zero run past the last length
        {"0 00010 01 00 0011", 4, broken(CHECK_ZERO_RUN), {}},
        // a width of 17 bits cannot be taken in one step
        {"0 10001", 4, broken(CHECK_FIELD_WIDTH), {}},
        // width 16 is still taken; the length is the low 8 bits
        {"0 10000 0000000100000011", 1, 0, {3}},
    };
    for (const Case& c : cases) {
        Bytes input = bitString(c.bits);
        const std::int32_t length = std::int32_t(input.size());
        input.resize(input.size() + 4, 0);
        BitStream stream;
        startBitStream(&stream, input.data(), length);
        std::vector<std::uint8_t> lengths(std::size_t(c.n), 0xEE);
        EXPECT_EQ(readCodeLengths(&stream, lengths.data(), c.n), c.expected) << c.bits;
        if (c.expected == 0) {
            EXPECT_EQ(lengths, c.lengths) << c.bits;
        }
    }
}

namespace {

// Long form: code A over P[0..63] with 32 -> 0, 33 -> 10, 34 -> 11; code B
// over P[64..127] with 31 -> 00, 32 -> 01, 40 -> 10, 41 -> 11; P in the
// short form with width 2.
std::string longFormPrefix()
{
    return "0"                 // not all zero
           "0 00010"           // P: short form, width 2
           "00 1111 00 1111"   // P[0..31] = 0
           "01 10 10"          // P[32] = 1, P[33] = P[34] = 2
           "00 1111 00 1100"   // P[35..63] = 0
           "00 1111 00 1110"   // P[64..94] = 0
           "10 10"             // P[95] = P[96] = 2
           "00 0110"           // P[97..103] = 0
           "10 10"             // P[104] = P[105] = 2
           "00 1111 00 0101";  // P[106..127] = 0
}

int readLongForm(const std::string& bits, std::vector<std::uint8_t>& lengths)
{
    Bytes input = bitString(bits);
    const std::int32_t length = std::int32_t(input.size());
    input.resize(input.size() + 4, 0);
    BitStream stream;
    startBitStream(&stream, input.data(), length);
    lengths.assign(BLOCK_SYMBOLS, 0xEE);
    const int code = readCodeLengths(&stream, lengths.data(), BLOCK_SYMBOLS);
    if (code == 0 && bitStreamOverrun(&stream)) return -1;
    return code;
}

}  // namespace

TEST(TablebaseDecoder, LongFormRepeatCountsRunOnWithoutGap)
{
    // 33 ones (b = 31), 34 twos (b = 32), then 957 zeros (b = 41: 2^9 + 412 + 33).
    std::vector<std::uint8_t> lengths;
    ASSERT_EQ(readLongForm(longFormPrefix() + "10 00"
                                              "11 01"
                                              "0 11 110011100",
                           lengths),
              0);
    std::vector<std::uint8_t> expected(BLOCK_SYMBOLS, 0);
    std::fill(expected.begin(), expected.begin() + 33, 1);
    std::fill(expected.begin() + 33, expected.begin() + 67, 2);
    EXPECT_EQ(lengths, expected);
    // One zero more than the lengths hold: the run passes the last length.
    EXPECT_EQ(readLongForm(longFormPrefix() + "10 00"
                                              "11 01"
                                              "0 11 110011101",
                           lengths),
              broken(CHECK_REPEAT_RUN));
    // All 1024 lengths in one run of zeros: 2^9 + 479 + 33.
    EXPECT_EQ(readLongForm(longFormPrefix() + "0 11 111011111", lengths), 0);
    EXPECT_EQ(lengths, std::vector<std::uint8_t>(BLOCK_SYMBOLS, 0));
}

namespace {

// The block code of the decoder tests: eight symbols of three bits each, in
// symbol order 000 .. 111.
constexpr int SYM_A = 'A', SYM_B = 'B';
constexpr int MATCH_D0_SHORT = LITERAL_SYMBOLS + 0;        // distance 1, keeps 1 of 4 bytes
constexpr int MATCH_D0_5 = LITERAL_SYMBOLS + 4;            // distance 1, 5 bytes
constexpr int MATCH_D0_LONG1 = LITERAL_SYMBOLS + 15;       // distance 1, 16 + 1 bit
constexpr int MATCH_D0_LONG17 = LITERAL_SYMBOLS + 31;      // distance 1, 2^17 + 17 bits + 14
constexpr int MATCH_D1_LONG6 = LITERAL_SYMBOLS + 32 + 20;  // distance 2, 64 + 6 bits + 14
constexpr int MATCH_D2_SHORT = LITERAL_SYMBOLS + 64;       // distance 0
const int codeSymbols[8] = {SYM_A,          SYM_B,           MATCH_D0_SHORT, MATCH_D0_5,
                            MATCH_D0_LONG1, MATCH_D0_LONG17, MATCH_D1_LONG6, MATCH_D2_SHORT};

std::string sym(int symbol)
{
    for (int i = 0; i < 8; ++i) {
        if (codeSymbols[i] == symbol) {
            std::string s;
            appendBits(s, std::uint32_t(i), 3);
            return s;
        }
    }
    return "?";
}

// A one-block file of the given uncompressed size whose block is the bit string.
Bytes oneBlockFile(const std::string& bits, int size, Bytes* blockBytes = nullptr)
{
    std::uint8_t lengths[BLOCK_SYMBOLS] = {};
    for (int s : codeSymbols) lengths[s] = 3;
    ImageLayout layout;
    layout.distances[0] = 1;
    layout.distances[1] = 2;
    layout.codeLengths = codeLengthStream(lengths);
    layout.blocks.push_back(blockBytes ? *blockBytes : bitString(bits));
    layout.compressedLengths.push_back(int(layout.blocks[0].size()));
    layout.lastBlockSize = size;
    return buildImage(layout);
}

// Loads the single block into a buffer of the size and the spare bytes.
struct LoadedBlock {
    MemoryFile file;
    CompressedTable* table = nullptr;
    DecodeState* state = nullptr;
    Bytes output;
    explicit LoadedBlock(const Bytes& image) : file(image)
    {
        EXPECT_EQ(openCompressedTable(&table, file.file), 0);
        EXPECT_EQ(newDecodeState(&state, TB_BLOCK_SIZE), 0);
        if (table == nullptr) return;
        output.assign(std::size_t(table->lastBlockSize) + DECODE_OUTPUT_SLACK, 0xEE);
        EXPECT_EQ(initDecodeState(state, TB_BLOCK_SIZE, output.data()), 0);
        EXPECT_EQ(loadCompressedBlock(state, table, file.file, 0), 0);
    }
    ~LoadedBlock()
    {
        std::free(state);
        std::free(table);
    }
    std::string text(int n) const { return std::string(output.begin(), output.begin() + n); }
};

}  // namespace

TEST(TablebaseDecoder, MatchLengthsAndOverlappingCopies)
{
    struct Case {
        std::string bits;
        std::string expected;
    };
    const Case cases[] = {
        // L = 15, next bit 1: 17 bytes, distance 1 repeats the byte
        {sym(SYM_A) + sym(MATCH_D0_LONG1) + "1", std::string(18, 'A')},
        {sym(SYM_A) + sym(MATCH_D0_LONG1) + "0" + sym(SYM_B), std::string(17, 'A') + "B"},
        // a short match copies four bytes but keeps one
        {sym(SYM_A) + sym(SYM_B) + sym(MATCH_D0_SHORT) + sym(SYM_A), "ABBA"},
        {sym(SYM_B) + sym(MATCH_D0_5) + sym(SYM_A), "BBBBBBA"},
        // distance 2 over 64 + 5 + 14 = 83 bytes repeats the pair
        {sym(SYM_A) + sym(SYM_B) + sym(MATCH_D1_LONG6) + "000101",
         [] {
             std::string s;
             for (int i = 0; i < 85; ++i) s += (i & 1) ? 'B' : 'A';
             return s;
         }()},
    };
    for (const Case& c : cases) {
        LoadedBlock block(oneBlockFile(c.bits, int(c.expected.size())));
        ASSERT_NE(block.table, nullptr);
        EXPECT_EQ(expandBlock(block.state, block.table, block.state->expectedSize), 0) << c.bits;
        EXPECT_EQ(block.text(int(c.expected.size())), c.expected) << c.bits;
    }
}

TEST(TablebaseDecoder, SeventeenExtraBitsComeInTwoParts)
{
    // A match of 2^17 + 1 + 14 bytes is cut at the block's end.
    const std::string bits = sym(SYM_B) + sym(MATCH_D0_LONG17) + "00000000000000001";
    LoadedBlock block(oneBlockFile(bits, TB_BLOCK_SIZE));
    ASSERT_NE(block.table, nullptr);
    ASSERT_EQ(expandBlock(block.state, block.table, TB_BLOCK_SIZE), 0);
    EXPECT_EQ(block.text(TB_BLOCK_SIZE), std::string(TB_BLOCK_SIZE, 'B'));
    EXPECT_EQ(block.state->pendingLength, (1 << 17) + 1 + 14 - (TB_BLOCK_SIZE - 1));
    EXPECT_EQ(block.output[TB_BLOCK_SIZE], 0xEE);  // a long match stops at the end
}

TEST(TablebaseDecoder, LongMatchCutAtTheRequestedEndIsFinishedByTheNextCall)
{
    std::string expected;
    for (int i = 0; i < 85; ++i) expected += (i & 1) ? 'B' : 'A';
    LoadedBlock block(oneBlockFile(sym(SYM_A) + sym(SYM_B) + sym(MATCH_D1_LONG6) + "000101", 85));
    ASSERT_NE(block.table, nullptr);
    ASSERT_EQ(expandBlock(block.state, block.table, 10), 0);
    EXPECT_EQ(block.state->writePosition, block.output.data() + 10);
    EXPECT_EQ(block.state->pendingLength, 75);
    EXPECT_EQ(block.text(10), expected.substr(0, 10));
    EXPECT_EQ(block.output[10], 0xEE);
    ASSERT_EQ(expandBlock(block.state, block.table, 85), 0);
    EXPECT_EQ(block.text(85), expected);
    EXPECT_EQ(block.state->pendingLength, 0);
}

TEST(TablebaseDecoder, BrokenBlocksFailInsteadOfLeavingTheirBuffers)
{
    struct Case {
        std::string bits;
        int size;
        int expected;
    };
    const Case cases[] = {
        {sym(SYM_A) + sym(MATCH_D2_SHORT), 8, broken(CHECK_MATCH_SOURCE)},  // distance 0
        {sym(MATCH_D0_5), 8, broken(CHECK_MATCH_SOURCE)},                   // before the output
        {sym(SYM_A) + sym(MATCH_D1_LONG6) + "000000", 80, broken(CHECK_MATCH_SOURCE)},
        // 8 bits give two literals and two bits; the rest would come from past the block
        {sym(SYM_A) + sym(SYM_A), 40, broken(CHECK_STREAM_END)},
        // the last symbol's extra bits lie past the block
        {sym(SYM_A) + sym(SYM_B) + sym(MATCH_D1_LONG6), 90, broken(CHECK_STREAM_END)},
    };
    for (const Case& c : cases) {
        LoadedBlock block(oneBlockFile(c.bits, c.size));
        ASSERT_NE(block.table, nullptr);
        EXPECT_EQ(expandBlock(block.state, block.table, c.size), c.expected) << c.bits;
    }
}

TEST(TablebaseDecoder, WithoutAnyCodeABlockIsZeros)
{
    // All 1024 lengths 0 (the stream's first bit 1): every symbol is the
    // literal 0, taking no bits.
    ImageLayout layout;
    layout.codeLengths = bitString("1");
    layout.blocks.push_back(Bytes{0x5A});
    layout.compressedLengths = {1};
    layout.lastBlockSize = 0;  // 8192
    const ReadBack back = readImage(buildImage(layout));
    ASSERT_EQ(back.code, 0);
    EXPECT_EQ(back.data, Bytes(TB_BLOCK_SIZE, 0));
}

TEST(TablebaseDecoder, SingleSymbolCodeTakesNoBits)
{
    std::uint8_t lengths[BLOCK_SYMBOLS] = {};
    lengths['Q'] = 1;
    ImageLayout layout;
    layout.codeLengths = codeLengthStream(lengths);
    layout.blocks.push_back(Bytes{0xFF});
    layout.compressedLengths = {1};
    layout.lastBlockSize = 300;
    const ReadBack back = readImage(buildImage(layout));
    ASSERT_EQ(back.code, 0);
    EXPECT_EQ(back.data, Bytes(300, 'Q'));
}

TEST(TablebaseDecoder, StoredBlockIsCopiedAndNeedsNoDecoding)
{
    Bytes raw(100);
    for (int i = 0; i < 100; ++i) raw[i] = std::uint8_t(i * 37);
    LoadedBlock block(oneBlockFile("", 100, &raw));
    ASSERT_NE(block.table, nullptr);
    EXPECT_EQ(block.state->bytesPresent, 100);
    EXPECT_EQ(block.text(100), std::string(raw.begin(), raw.end()));
    EXPECT_EQ(expandBlock(block.state, block.table, 100), 0);
    EXPECT_EQ(block.text(100), std::string(raw.begin(), raw.end()));
}

TEST(TablebaseDecoder, StateAndParameterChecks)
{
    EXPECT_EQ(newDecodeState(nullptr, TB_BLOCK_SIZE), decodeError(CHECK_NEW_STATE_RESULT, DECODE_BAD_PARAMETER));
    EXPECT_EQ(initDecodeState(nullptr, TB_BLOCK_SIZE, nullptr), decodeError(CHECK_INIT_STATE, DECODE_BAD_PARAMETER));
    const Bytes image = oneBlockFile(sym(SYM_A) + sym(SYM_B), 2);
    LoadedBlock block(image);
    ASSERT_NE(block.table, nullptr);
    EXPECT_EQ(expandBlock(block.state, block.table, 0), decodeError(CHECK_EXPAND_SIZE, DECODE_BAD_PARAMETER));
    EXPECT_EQ(expandBlock(block.state, block.table, 3), decodeError(CHECK_EXPAND_SIZE, DECODE_BAD_PARAMETER));
    EXPECT_EQ(loadCompressedBlock(block.state, block.table, block.file.file, 1),
              decodeError(CHECK_BLOCK_NUMBER, DECODE_BAD_PARAMETER));
    EXPECT_EQ(loadCompressedBlock(block.state, block.table, block.file.file, -1),
              decodeError(CHECK_BLOCK_NUMBER, DECODE_BAD_PARAMETER));
    EXPECT_EQ(loadCompressedBlock(nullptr, block.table, block.file.file, 0),
              decodeError(CHECK_LOAD_STATE, DECODE_BAD_PARAMETER));
    block.state->marker = 0;
    EXPECT_EQ(loadCompressedBlock(block.state, block.table, block.file.file, 0),
              decodeError(CHECK_LOAD_STATE, DECODE_BAD_PARAMETER));
    EXPECT_EQ(expandBlock(block.state, block.table, 1), decodeError(CHECK_EXPAND_STATE, DECODE_BAD_PARAMETER));
    EXPECT_EQ(expandBlock(nullptr, block.table, 1), decodeError(CHECK_EXPAND_STATE, DECODE_BAD_PARAMETER));
}
