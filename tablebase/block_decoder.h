// Expands the blocks of a compressed tablebase file: LZ77 over a canonical
// prefix code of 1024 symbols (256 literals, 24 distances x 32 length codes),
// whose code lengths are themselves coded with two small prefix codes.
#ifndef CORVINA_TABLEBASE_BLOCK_DECODER_H
#define CORVINA_TABLEBASE_BLOCK_DECODER_H

#include <cstdint>
#include <cstdio>

#include "tablebase/compressed_file.h"

constexpr int DECODE_INPUT_SLACK = 4;  // the bit reader fetches up to 4 bytes ahead
// Bytes the decoder may write past the requested end of a block.
constexpr int DECODE_OUTPUT_SLACK = 15;
constexpr std::uint32_t DECODE_STATE_MARKER = 0x79a3f29d;

// Code lengths are coded with two codes of 64 symbols and 8 direct bits.
constexpr int LENGTH_CODE_SYMBOLS = 64;
constexpr int LENGTH_CODE_DIRECT_BITS = 8;
constexpr int LENGTH_DECODE_TABLE_SIZE = (1 << LENGTH_CODE_DIRECT_BITS) + 2 * LENGTH_CODE_SYMBOLS;
constexpr int SHORT_FORM_LIMIT = 128;  // up to this many lengths are written in the short form
constexpr int MAX_CODE_LENGTH = 31;
constexpr int MAX_FIELD_BITS = 16;  // the widest field the reader takes in one step

// Failure checks of the decoder.
constexpr int CHECK_LENGTH_TOO_LONG = 308;
constexpr int CHECK_SINGLE_CODE = 318;
constexpr int CHECK_UNPAIRED_CODES = 332;
constexpr int CHECK_NO_ROOT = 336;
constexpr int CHECK_TREE_SPACE = 340;
constexpr int CHECK_FIELD_WIDTH = 402;
constexpr int CHECK_ZERO_RUN = 406;
constexpr int CHECK_REPEAT_RUN = 448;
constexpr int CHECK_INIT_STATE = 783;
constexpr int CHECK_NEW_STATE_RESULT = 799;
constexpr int CHECK_STATE_MEMORY = 802;
constexpr int CHECK_NEW_STATE_INIT = 805;
constexpr int CHECK_LOAD_STATE = 819;
constexpr int CHECK_BLOCK_NUMBER = 822;
constexpr int CHECK_BLOCK_CAPACITY = 824;
constexpr int CHECK_COMPRESSED_LENGTH = 826;
constexpr int CHECK_BLOCK_SEEK = 833;
constexpr int CHECK_BLOCK_READ = 835;
constexpr int CHECK_EXPAND_STATE = 857;
constexpr int CHECK_EXPAND_SIZE = 860;
constexpr int CHECK_MATCH_SOURCE = 870;  // distance 0, or a source before the block's output
constexpr int CHECK_STREAM_END = 872;    // the codes run past the block's compressed bytes

// Bits read most significant first. The caller guarantees that the bytes
// start .. start + length + 4 are readable; fetches never go past them, and
// taking more than length bytes' worth of bits marks the stream overrun.
struct BitStream {
    std::uint32_t window;   // the next unread bits, the next one in bit 31
    std::int32_t bitsLeft;  // shifts left before the next refill
    const std::uint8_t* nextByte;
    const std::uint8_t* start;
    const std::uint8_t* fetchEnd;
    std::int64_t bitLimit;  // the bits the stream holds
    bool overrun;           // a refill past fetchEnd was refused
};

void startBitStream(BitStream* bits, const std::uint8_t* start, std::int32_t length);
// Bits taken so far.
inline std::int64_t bitsTaken(const BitStream* bits)
{
    return std::int64_t(bits->nextByte - bits->start) * 8 - 16 - bits->bitsLeft;
}
// True once more bits were taken than the stream holds.
inline bool bitStreamOverrun(const BitStream* bits) { return bits->overrun || bitsTaken(bits) > bits->bitLimit; }
inline std::uint32_t peekBits(const BitStream* bits, int k) { return bits->window >> (32 - k); }
// Takes 0 to 16 bits.
inline std::uint32_t takeBits(BitStream* bits, int k)
{
    if (k == 0) {
        return 0;
    }
    const std::uint32_t value = bits->window >> (32 - k);
    bits->window <<= k;
    bits->bitsLeft -= k;
    if (bits->bitsLeft <= 0) {
        if (bits->fetchEnd - bits->nextByte >= 2) {
            const std::uint32_t next = std::uint32_t(bits->nextByte[0]) << 8 | bits->nextByte[1];
            bits->window |= next << -bits->bitsLeft;
            bits->nextByte += 2;
        } else {
            bits->overrun = true;  // zeros come in; the caller gives up
        }
        bits->bitsLeft += 16;
    }
    return value;
}
// Wider values come in two parts, the high 16 bits first.
inline std::uint32_t takeWideBits(BitStream* bits, int k)
{
    if (k <= MAX_FIELD_BITS) {
        return takeBits(bits, k);
    }
    const std::uint32_t high = takeBits(bits, MAX_FIELD_BITS);
    return high << (k - MAX_FIELD_BITS) | takeBits(bits, k - MAX_FIELD_BITS);
}

struct DecodeState {
    std::uint8_t* outputStart;
    std::int32_t bytesPresent;
    std::int32_t outputSize;
    std::int32_t blockIndex;
    std::uint8_t* output;
    std::int32_t expectedSize;
    std::uint8_t* input;
    std::int32_t compressedLength;
    std::uint8_t* writePosition;
    const std::uint8_t* matchSource;
    std::int32_t pendingLength;
    BitStream bits;
    std::int32_t loadedBlock;
    std::int32_t blockCapacity;  // the largest block the output buffer takes
    std::uint32_t marker;
    std::uint8_t inputBuffer[TB_BLOCK_SIZE + DECODE_INPUT_SLACK];
};

// A new state without an output buffer, for blocks of up to size bytes.
int newDecodeState(DecodeState** out, int size);
void freeDecodeState(DecodeState* state);
// Prepares the state for one output buffer of size bytes and the decoder's
// spare bytes behind them.
int initDecodeState(DecodeState* state, int size, std::uint8_t* output);
// Reads the compressed bytes of one block; a stored block goes straight to the output.
int loadCompressedBlock(DecodeState* state, const CompressedTable* table, std::FILE* file, int block);
// Decodes the loaded block up to size bytes of output.
int expandBlock(DecodeState* state, const CompressedTable* table, int size);
// The decoding loop: output until writePosition reaches end.
int decodeBlock(const CompressedTable* table, DecodeState* state, std::uint8_t* end);

// Reads n code lengths (up to 1024).
int readCodeLengths(BitStream* bits, std::uint8_t* lengths, int n);
// Builds a decode table of 2^directBits direct entries and 2n tree entries.
int buildDecodeTable(std::int16_t* table, const std::uint8_t* lengths, int n, int directBits);
// Canonical codes in the order of (length, symbol); symbols of length 0 get 0.
void assignCanonicalCodes(const std::uint8_t* lengths, int n, std::uint32_t* codes);
// One symbol through a decode table.
int decodeSymbol(BitStream* bits, const std::int16_t* table, int directBits);

// The match length of a length code (0 .. 31) and the extra bits that the
// longer codes take; shared with the writer.
constexpr int MATCH_SHORT_CODES = 4;   // codes 0-3 copy 4 bytes and keep 1-4
constexpr int MATCH_PLAIN_CODES = 15;  // codes 4-14 are lengths 5-15
inline int matchExtraBits(int lengthCode) { return lengthCode < MATCH_PLAIN_CODES ? 0 : lengthCode - 14; }
inline int matchBaseLength(int lengthCode)
{
    return lengthCode < MATCH_PLAIN_CODES ? lengthCode + 1 : (1 << (lengthCode - 14)) + 14;
}

#endif
