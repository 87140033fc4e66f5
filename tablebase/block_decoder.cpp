/*
 * Turns the compressed bytes of one block back into table bytes and builds the lookup tables this
 * needs. When a compressed file is opened, readCodeLengths fetches a length per symbol and
 * buildDecodeTable makes of them the table that decodeSymbol reads. For a block the order is
 * initDecodeState with an output buffer, loadCompressedBlock, then expandBlock, which runs
 * decodeBlock. DecodeState carries the output position, the bit position and an unfinished match
 * between calls, so a block can be expanded in stages.
 */
#include "tablebase/block_decoder.h"

#include <cstdlib>
#include <cstring>

void startBitStream(BitStream* bits, const std::uint8_t* start, std::int32_t length)
{
    bits->window = readBigEndian32(start);
    // The window starts with 32 bits, and a refill of 16 comes once 16 have been taken. At least
    // 16 unread bits are thus in it between calls, which is why one step may take up to 16. With
    // nextByte at start + 4, bitsTaken begins at 32 - 16 - 16 = 0.
    bits->bitsLeft = 16;
    bits->nextByte = start + 4;
    bits->start = start;
    bits->fetchEnd = start + length + DECODE_INPUT_SLACK;
    bits->bitLimit = std::int64_t(length) * 8;
    bits->overrun = false;
}

void assignCanonicalCodes(const std::uint8_t* lengths, int n, std::uint32_t* codes)
{
    std::uint32_t count[MAX_CODE_LENGTH + 1] = {};
    for (int i = 0; i < n; ++i) {
        if (lengths[i] <= MAX_CODE_LENGTH) {
            ++count[lengths[i]];
        }
    }
    // Symbols without a code must not count, or they would shift the first code of length 1 and
    // all after it.
    count[0] = 0;
    std::uint32_t nextCode[MAX_CODE_LENGTH + 1] = {};
    std::uint32_t code = 0;
    for (int length = 1; length <= MAX_CODE_LENGTH; ++length) {
        // The first code of a length follows the last one of the length before, with a 0 bit
        // appended. Lengths 2, 1, 3, 3 give first codes 0, 2 and 6 for lengths 1, 2 and 3, so the
        // symbols get 10, 0, 110 and 111 in binary.
        code = (code + count[length - 1]) << 1;
        nextCode[length] = code;
    }
    for (int i = 0; i < n; ++i) {
        const int length = lengths[i];
        codes[i] = length > 0 && length <= MAX_CODE_LENGTH ? nextCode[length]++ : 0;
    }
}

// Table entries have three forms. A direct entry is symbol * 32 + length; with 1024 symbols and
// lengths up to 31 it stays within 32767. A negative entry is the negated index of a pair of
// slots, one for each value of the next bit. An entry reached through pairs is the bare symbol,
// since its bits have been taken on the way.
int buildDecodeTable(std::int16_t* table, const std::uint8_t* lengths, int n, int directBits)
{
    if (n < 0 || n > BLOCK_SYMBOLS || directBits < 1 || directBits > BLOCK_DIRECT_BITS) {
        return decodeError(CHECK_TREE_SPACE, DECODE_BAD_PARAMETER);
    }
    int count[MAX_CODE_LENGTH + 1] = {};
    int lastSymbol = 0;
    for (int i = 0; i < n; ++i) {
        if (lengths[i] > MAX_CODE_LENGTH) {
            return decodeError(CHECK_LENGTH_TOO_LONG, DECODE_BROKEN);
        }
        ++count[lengths[i]];
        if (lengths[i] != 0) {
            lastSymbol = i;
        }
    }
    const int direct = 1 << directBits;
    const int used = n - count[0];
    if (used <= 1) {
        // No code, or a single symbol: every lookup yields it without taking bits.
        if (used == 1 && lengths[lastSymbol] != 1) {
            return decodeError(CHECK_SINGLE_CODE, DECODE_BROKEN);
        }
        // The length part of the entry stays 0, so decodeSymbol takes no bits. The pair area is
        // left unset here, because no direct entry links into it.
        const std::int16_t entry = std::int16_t(used == 1 ? lastSymbol * 32 : 0);
        for (int i = 0; i < direct; ++i) {
            table[i] = entry;
        }
        return 0;
    }
    // A complete prefix code pairs up at every length and ends in one root.
    std::int64_t nodes = 0;
    // Two nodes of one length merge into one node a bit shorter. Lengths 2, 1, 3, 3 go 2 to 1,
    // then 1 + 1 to 1, then 1 + 1 to 1, the root. Lengths 1, 2 fail on the odd count at length 2,
    // and four codes of length 1 leave two roots. This rules out both gaps and overlaps before the
    // table is filled.
    for (int length = MAX_CODE_LENGTH; length >= 1; --length) {
        nodes += count[length];
        if (nodes & 1) {
            return decodeError(CHECK_UNPAIRED_CODES, DECODE_BROKEN);
        }
        nodes /= 2;
    }
    if (nodes != 1) {
        return decodeError(CHECK_NO_ROOT, DECODE_BROKEN);
    }

    std::uint32_t codes[BLOCK_SYMBOLS];
    assignCanonicalCodes(lengths, n, codes);
    const int tableSize = direct + 2 * n;
    // Zero marks a slot not linked yet; the tree walk below relies on it.
    std::memset(table, 0, sizeof(std::int16_t) * tableSize);
    int nextPair = direct;
    int result = 0;
    for (int symbol = 0; symbol < n && result == 0; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        const std::uint32_t code = codes[symbol];
        if (length <= directBits) {
            // A short code fills every index that begins with it. With 8 direct bits, code 111 of
            // symbol 3 covers entries 224 to 255, each holding 3 * 32 + 3 = 99.
            const int first = int(code << (directBits - length));
            const int span = 1 << (directBits - length);
            for (int i = 0; i < span; ++i) {
                table[first + i] = std::int16_t(symbol * 32 + length);
            }
            continue;
        }
        // Longer codes: the direct entry of the first bits links into a tree
        // walked one bit at a time. In a prefix code no leaf lies on the way.
        int slot = int(code >> (length - directBits));
        for (int bit = length - directBits - 1; bit >= 0; --bit) {
            // A slot that is not negative has no pair yet, so the next free pair is attached.
            // Codes that share their first bits find the link already there and follow it.
            if (table[slot] >= 0) {
                if (nextPair + 2 > tableSize) {
                    result = decodeError(CHECK_TREE_SPACE, DECODE_BROKEN);
                    break;
                }
                table[slot] = std::int16_t(-nextPair);
                nextPair += 2;
            }
            slot = -table[slot] + int((code >> bit) & 1);
        }
        if (result == 0) {
            table[slot] = std::int16_t(symbol);
        }
    }
    return result;
}

int decodeSymbol(BitStream* bits, const std::int16_t* table, int directBits)
{
    // The lookup only peeks, as the code may be shorter than directBits; the bits are taken once
    // the entry tells how many belong to it.
    int entry = table[peekBits(bits, directBits)];
    if (entry >= 0) {
        takeBits(bits, entry & 31);
        return entry >> 5;
    }
    takeBits(bits, directBits);
    do {
        // The entry is a negated index, so subtracting it adds the pair's position to the bit just
        // read. Links lead to pairs allocated later, so the walk ends even when the stream has run
        // out and yields zeros.
        entry = table[int(takeBits(bits, 1)) - entry];
    } while (entry < 0);
    return entry;
}

// The caller has to check the stream for overrun afterwards: bits missing at the end read as zeros
// and are not reported here. Runs are checked against n before they are written.
int readCodeLengths(BitStream* bits, std::uint8_t* lengths, int n)
{
    if (takeBits(bits, 1) == 1) {
        std::memset(lengths, 0, n);
        return 0;
    }
    int written = 0;
    if (n <= SHORT_FORM_LIMIT) {
        const int width = int(takeBits(bits, 5));
        if (width > MAX_FIELD_BITS) {
            return decodeError(CHECK_FIELD_WIDTH, DECODE_BROKEN);
        }
        while (written < n) {
            const std::uint8_t length = std::uint8_t(takeBits(bits, width));
            lengths[written++] = length;
            if (length == 0) {
                // A zero length is followed by the number of further zeros, 0 to 15.
                const int run = int(takeBits(bits, 4));
                if (run > n - written) {
                    return decodeError(CHECK_ZERO_RUN, DECODE_BROKEN);
                }
                std::memset(lengths + written, 0, run);
                written += run;
            }
        }
        return 0;
    }

    std::uint8_t codeLengths[2 * LENGTH_CODE_SYMBOLS];
    // The two small codes have 128 lengths together, which is within SHORT_FORM_LIMIT, so this
    // call takes the short form and goes no deeper.
    int result = readCodeLengths(bits, codeLengths, 2 * LENGTH_CODE_SYMBOLS);
    if (result != 0) {
        return result;
    }
    std::int16_t lengthCode[LENGTH_DECODE_TABLE_SIZE];
    std::int16_t repeatCode[LENGTH_DECODE_TABLE_SIZE];
    result = buildDecodeTable(lengthCode, codeLengths, LENGTH_CODE_SYMBOLS, LENGTH_CODE_DIRECT_BITS);
    if (result != 0) {
        return result;
    }
    result = buildDecodeTable(repeatCode, codeLengths + LENGTH_CODE_SYMBOLS, LENGTH_CODE_SYMBOLS,
                              LENGTH_CODE_DIRECT_BITS);
    if (result != 0) {
        return result;
    }
    while (written < n) {
        const int a = decodeSymbol(bits, lengthCode, LENGTH_CODE_DIRECT_BITS);
        // Values below 32 are one length; from 32 up, a - 32 is a length to be repeated, with the
        // count coded next.
        if (a < 32) {
            lengths[written++] = std::uint8_t(a);
            continue;
        }
        const int b = decodeSymbol(bits, repeatCode, LENGTH_CODE_DIRECT_BITS);
        int repeat;
        if (b < 32) {
            repeat = b + 2;
        } else {
            const int e = b - 32;
            if (e > 9) {
                return decodeError(CHECK_REPEAT_RUN, DECODE_BROKEN);  // at least 2^10 + 33
            }
            // Continues where the plain counts 2 to 33 end: e = 0 gives 34, e = 3 gives 41 to 48,
            // and e = 9 reaches 1056.
            repeat = (1 << e) + int(takeBits(bits, e)) + 33;
        }
        if (repeat > n - written) {
            return decodeError(CHECK_REPEAT_RUN, DECODE_BROKEN);
        }
        std::memset(lengths + written, a - 32, repeat);
        written += repeat;
    }
    return 0;
}

int initDecodeState(DecodeState* state, int size, std::uint8_t* output)
{
    if (state == nullptr) {
        return decodeError(CHECK_INIT_STATE, DECODE_BAD_PARAMETER);
    }
    state->outputStart = nullptr;
    state->bytesPresent = -1;
    state->outputSize = -1;
    state->blockIndex = -1;
    state->output = output;
    state->expectedSize = 0;
    state->input = state->inputBuffer;
    state->compressedLength = 0;
    state->writePosition = output;
    state->matchSource = nullptr;
    state->pendingLength = 0;
    state->loadedBlock = -1;
    // A size outside 1 to TB_BLOCK_SIZE falls back to the full block size.
    state->blockCapacity = size > 0 && size <= TB_BLOCK_SIZE ? size : TB_BLOCK_SIZE;
    state->marker = DECODE_STATE_MARKER;
    return 0;
}

int newDecodeState(DecodeState** out, int size)
{
    if (out == nullptr) {
        return decodeError(CHECK_NEW_STATE_RESULT, DECODE_BAD_PARAMETER);
    }
    DecodeState* state = static_cast<DecodeState*>(std::malloc(sizeof(DecodeState)));
    if (state == nullptr) {
        return decodeError(CHECK_STATE_MEMORY, DECODE_NO_MEMORY);
    }
    // The state has no output buffer yet, and loadCompressedBlock refuses it until initDecodeState
    // is called again with one.
    if (initDecodeState(state, size, nullptr) != 0) {
        std::free(state);
        return decodeError(CHECK_NEW_STATE_INIT, DECODE_BAD_PARAMETER);
    }
    *out = state;
    return 0;
}

void freeDecodeState(DecodeState* state) { std::free(state); }

int loadCompressedBlock(DecodeState* state, const CompressedTable* table, std::FILE* file, int block)
{
    if (state == nullptr || state->marker != DECODE_STATE_MARKER || state->output == nullptr || table == nullptr ||
        file == nullptr) {
        return decodeError(CHECK_LOAD_STATE, DECODE_BAD_PARAMETER);
    }
    if (block < 0 || block >= table->blockCount) {
        return decodeError(CHECK_BLOCK_NUMBER, DECODE_BAD_PARAMETER);
    }
    state->loadedBlock = block;
    const std::int32_t expected = block == table->blockCount - 1 ? table->lastBlockSize : table->blockSize;
    if (expected > state->blockCapacity) {
        return decodeError(CHECK_BLOCK_CAPACITY, DECODE_BAD_PARAMETER);
    }
    const std::int32_t offset = blockOffset(table, unsigned(block));
    // The end of a block is the offset of the next; the index has one more entry than there are
    // blocks, so this holds for the last block too.
    const std::int64_t length = std::int64_t(blockOffset(table, unsigned(block) + 1)) - offset;
    // Checked before the read: the bytes must fit the input buffer.
    if (length <= 0 || length > TB_BLOCK_SIZE) {
        return decodeError(CHECK_COMPRESSED_LENGTH, DECODE_BROKEN);
    }
    state->expectedSize = expected;
    state->compressedLength = std::int32_t(length);
    if (std::fseek(file, offset, SEEK_SET) != 0) {
        return decodeError(CHECK_BLOCK_SEEK, DECODE_READ_ERROR);
    }
    if (std::fread(state->inputBuffer, 1, std::size_t(length), file) != std::size_t(length)) {
        return decodeError(CHECK_BLOCK_READ, DECODE_READ_ERROR);
    }
    // The reader's look-ahead sees zeros, never an older block.
    std::memset(state->inputBuffer + length, 0, DECODE_INPUT_SLACK);
    state->input = state->inputBuffer;
    state->pendingLength = 0;
    state->matchSource = nullptr;
    // Equal sizes mean the block is stored uncompressed. With writePosition at its end,
    // decodeBlock finds nothing left to do and never reads these bytes as codes.
    if (length == expected) {
        std::memcpy(state->output, state->inputBuffer, std::size_t(length));
        state->writePosition = state->output + length;
        state->bytesPresent = std::int32_t(length);
    } else {
        state->writePosition = state->output;
        state->bytesPresent = 0;
    }
    state->blockIndex = block;
    state->outputStart = state->output;
    state->outputSize = expected;
    return 0;
}

namespace {

// Copies a match byte by byte in effect; where source and destination are 16
// or more bytes apart, 16 bytes at a time. A match of more than 16 bytes
// stops at end; the bytes left are returned.
inline int copyMatch(std::uint8_t*& out, const std::uint8_t*& source, int length, const std::uint8_t* end)
{
    int count = length;
    // A match of up to 16 bytes is not cut. As out is before end, it runs at most 15 bytes past
    // it, which the output buffer must have room for.
    if (length > 16 && end - out < length) {
        count = int(end - out);
    }
    const int left = length - count;
    // A closer source overlaps the bytes being written: distance 3 and length 7 after abc must
    // give abcabca, so each byte has to be written before it is read again.
    if (out - source >= 16) {
        while (count >= 16) {
            std::memcpy(out, source, 16);
            out += 16;
            source += 16;
            count -= 16;
        }
    }
    while (count > 0) {
        *out++ = *source++;
        --count;
    }
    return left;
}

}  // namespace

int decodeBlock(const CompressedTable* table, DecodeState* state, std::uint8_t* end)
{
    std::uint8_t* out = state->writePosition;
    if (out >= end) {
        return 0;
    }
    BitStream bits;
    const std::uint8_t* source = state->matchSource;
    int pending = state->pendingLength;
    // Nothing written yet means a fresh block, so the bit reader starts at its first byte;
    // otherwise the saved reader goes on where the last call stopped.
    if (out == state->output) {
        startBitStream(&bits, state->input, state->compressedLength);
        pending = 0;
    } else {
        bits = state->bits;
    }
    const std::uint8_t* const output = state->output;
    int result = 0;
    if (pending > 0) {
        pending = copyMatch(out, source, pending, end);
    }
    while (out < end) {
        const int symbol = decodeSymbol(&bits, table->decodeTable, BLOCK_DIRECT_BITS);
        if (bits.overrun) {
            result = decodeError(CHECK_STREAM_END, DECODE_BROKEN);
            break;
        }
        if (symbol < LITERAL_SYMBOLS) {
            *out++ = std::uint8_t(symbol);
            continue;
        }
        // Symbol 369 gives match 113: distance number 3 and length code 17, which has 3 extra bits
        // and a base of 22, so lengths 22 to 29.
        const int match = symbol - LITERAL_SYMBOLS;
        // The table keeps distances negated. Checking against the bytes already put out keeps the
        // source inside this block.
        const std::int32_t distance = -table->distances[match >> 5];
        if (distance <= 0 || distance > out - output) {
            result = decodeError(CHECK_MATCH_SOURCE, DECODE_BROKEN);
            break;
        }
        source = out - distance;
        const int lengthCode = match & 31;
        if (lengthCode < MATCH_SHORT_CODES) {
            // Four bytes go across; only lengthCode + 1 of them count.
            for (int i = 0; i < 4; ++i) {
                out[i] = source[i];
            }
            // The next symbol writes over the surplus bytes. The forward copy above also serves
            // distances below 4.
            out += lengthCode + 1;
            continue;
        }
        const int extra = matchExtraBits(lengthCode);
        const int length = matchBaseLength(lengthCode) + int(takeWideBits(&bits, extra));
        pending = copyMatch(out, source, length, end);
    }
    // The flag in the loop is raised only when a refill is refused, beyond the zeroed slack bytes.
    // This counts the bits exactly and catches codes that ended within the slack.
    if (result == 0 && bitStreamOverrun(&bits)) {
        result = decodeError(CHECK_STREAM_END, DECODE_BROKEN);
    }
    state->bits = bits;
    state->writePosition = out;
    state->matchSource = source;
    state->pendingLength = result == 0 ? pending : 0;
    return result;
}

int expandBlock(DecodeState* state, const CompressedTable* table, int size)
{
    if (state == nullptr || state->marker != DECODE_STATE_MARKER || table == nullptr || state->output == nullptr) {
        return decodeError(CHECK_EXPAND_STATE, DECODE_BAD_PARAMETER);
    }
    // A fresh state has expectedSize 0, so no size is accepted before a block is loaded. A later
    // call with a larger size continues the block, and one with a size already reached returns at
    // once.
    if (size <= 0 || size > state->expectedSize) {
        return decodeError(CHECK_EXPAND_SIZE, DECODE_BAD_PARAMETER);
    }
    const int result = decodeBlock(table, state, state->output + size);
    if (result != 0) {
        return result;
    }
    state->outputStart = state->output;
    state->outputSize = state->expectedSize;
    return 0;
}
