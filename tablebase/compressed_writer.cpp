/*
 * Turns raw table bytes into a complete compressed file image in memory. compressTableData picks
 * 24 match distances for the whole file, parses each block into literal and match tokens while
 * counting their symbols, and builds one prefix code from the totals. Counting must therefore
 * finish before the first block is coded. Blocks are coded or stored next, since the header needs
 * their lengths, and the header's checksum goes in once the rest of the header stands. The code
 * lengths themselves are packed with two smaller prefix codes built by the same Huffman routine,
 * and bit streams pass through BitWriter.
 */
#include "tablebase/compressed_writer.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <utility>

#include "tablebase/block_decoder.h"
#include "tablebase/compressed_file.h"

// Takes the low count bits of value, highest first; bits above them are ignored. At most 7 bits
// stay pending between calls, so codes run across byte borders until flushBits is called.
void putBits(BitWriter* writer, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        writer->pending = writer->pending << 1 | ((value >> i) & 1);
        if (++writer->pendingBits == 8) {
            writer->bytes.push_back(std::uint8_t(writer->pending));
            writer->pending = 0;
            writer->pendingBits = 0;
        }
    }
}

void flushBits(BitWriter* writer)
{
    // With 3 bits pending, 5 zero bits complete the byte. On a byte border nothing is added, so a
    // second flush is harmless.
    if (writer->pendingBits > 0) {
        putBits(writer, 0, 8 - writer->pendingBits);
    }
}

namespace {

// Plain Huffman depths; ties broken by symbol so the result is repeatable.
void huffmanLengths(const std::vector<std::uint64_t>& weight, std::uint8_t* lengths)
{
    const int n = int(weight.size());
    struct Node {
        std::uint64_t weight;
        int order;
        // Indices into nodes. They stay valid when the vector grows, which pointers would not.
        int left, right;  // -1 for a leaf
    };
    std::vector<Node> nodes;
    using Entry = std::pair<std::pair<std::uint64_t, int>, int>;  // (weight, order), node
    // std::greater puts the lightest entry on top. Leaves use their symbol as order and inner
    // nodes count on from n, so no two entries compare equal on weight and order, and at equal
    // weight leaves are joined before inner nodes.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    std::vector<int> leafOf(n, -1);
    for (int s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (weight[s] > 0) {
            leafOf[s] = int(nodes.size());
            nodes.push_back({weight[s], s, -1, -1});
            queue.push({{weight[s], s}, leafOf[s]});
        }
    }
    if (nodes.empty()) {
        return;
    }
    // A lone leaf would be the root at depth 0, which reads as an unused symbol, so it gets length
    // 1.
    if (nodes.size() == 1) {
        lengths[nodes[0].order] = 1;
        return;
    }
    int order = n;
    // Joins the two lightest nodes until the root is left. Weights 1, 1, 2 for symbols 0, 1, 2:
    // the first two join into a node of weight 2 and order 3, which then joins symbol 2, giving
    // lengths 2, 2, 1.
    while (queue.size() > 1) {
        const Entry a = queue.top();
        queue.pop();
        const Entry b = queue.top();
        queue.pop();
        nodes.push_back({a.first.first + b.first.first, order, a.second, b.second});
        queue.push({{a.first.first + b.first.first, order++}, int(nodes.size()) - 1});
    }
    // Depths from the root down.
    std::vector<int> depth(nodes.size(), 0);
    // A parent is always appended after its children, so walking the indices downwards sets a
    // node's depth before its children read it. The root is the last node and keeps depth 0.
    for (int i = int(nodes.size()) - 1; i >= 0; --i) {
        if (nodes[i].left >= 0) {
            depth[nodes[i].left] = depth[i] + 1;
            depth[nodes[i].right] = depth[i] + 1;
        }
    }
    for (int s = 0; s < n; ++s) {
        if (leafOf[s] >= 0) {
            // Capped to fit a byte. A capped 255 is still above the limits used here, so
            // buildCodeLengths notices that the code is too deep.
            lengths[s] = std::uint8_t(std::min(depth[leafOf[s]], 255));
        }
    }
}

}  // namespace

// Needs n of at least 1, and no more used symbols than 2^maxLength, or no code could fit and the
// loop would not end. The callers pass 1024 symbols with a limit of 20, and the small length codes
// with a limit of 15.
void buildCodeLengths(const std::uint64_t* counts, int n, int maxLength, std::uint8_t* lengths)
{
    std::vector<std::uint64_t> weight(counts, counts + n);
    for (;;) {
        huffmanLengths(weight, lengths);
        if (*std::max_element(lengths, lengths + n) <= maxLength) {
            return;
        }
        // Flatten the counts until the deepest code fits.
        for (std::uint64_t& w : weight) {
            // Halving and adding 1 evens the weights out: 1000 and 1 become 501 and 1, then 251
            // and 1. A used symbol never drops to 0, which would cost it its code; repeated passes
            // bring the weights down to 1s and 2s, a nearly balanced tree.
            if (w > 0) {
                w = w / 2 + 1;
            }
        }
    }
}

namespace {

constexpr int MAX_DISTANCE = TB_BLOCK_SIZE - 1;  // a distance field has TB_LOG2_BLOCK_SIZE bits, and 0 is none

// One literal or match. Symbols below LITERAL_SYMBOLS are the byte itself; the others combine
// distance index and length code. The extra bits follow the symbol's code directly in the block.
struct Token {
    std::uint16_t symbol;
    std::uint8_t extraBits;
    std::uint32_t extra;
};

// The 24 distances: the ones at which 4-byte repeats are most often found in
// a sample of the blocks, then small ones to fill up.
std::vector<int> chooseDistances(const std::uint8_t* data, std::int64_t size)
{
    const std::int64_t blocks = (size + TB_BLOCK_SIZE - 1) / TB_BLOCK_SIZE;
    // Up to 511 blocks are all sampled; beyond that the step grows. 1000 blocks give a step of 3
    // and 334 sampled blocks, spread over the whole table.
    const std::int64_t step = std::max<std::int64_t>(1, blocks / 256);
    std::vector<std::uint64_t> hits(TB_BLOCK_SIZE, 0);
    std::vector<int> last(1 << 16);
    for (std::int64_t b = 0; b < blocks; b += step) {
        const std::uint8_t* block = data + b * TB_BLOCK_SIZE;
        const int length = int(std::min<std::int64_t>(TB_BLOCK_SIZE, size - b * TB_BLOCK_SIZE));
        // Forgetting the positions of the block before keeps distances inside one block, as
        // matches cannot reach outside it.
        std::fill(last.begin(), last.end(), -1);
        for (int p = 0; p + 4 <= length; ++p) {
            std::uint32_t key;
            std::memcpy(&key, block + p, 4);
            const std::uint32_t h = (key * 2654435761u) >> 16;
            const int previous = last[h];
            // Different 4-byte groups can share a slot of the hash table, so the bytes are
            // compared before the distance counts.
            if (previous >= 0 && std::memcmp(block + previous, block + p, 4) == 0) {
                ++hits[p - previous];
            }
            // Each slot keeps only the latest position, so a repeat is counted at its distance
            // from the most recent entry, not from every earlier copy.
            last[h] = p;
        }
    }
    std::vector<int> order;
    for (int d = 1; d <= MAX_DISTANCE; ++d) {
        if (hits[d] > 0) {
            order.push_back(d);
        }
    }
    // The list was built in ascending order and the sort is stable, so equally frequent distances
    // stay shortest first and the same data gives the same file.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return hits[a] > hits[b]; });
    if (order.size() > std::size_t(MATCH_DISTANCE_COUNT)) {
        order.resize(MATCH_DISTANCE_COUNT);
    }
    // The header has room for exactly 24 distances, all of them nonzero and here distinct. Data
    // without any repeats ends up with 1 to 24.
    for (int d = 1; order.size() < std::size_t(MATCH_DISTANCE_COUNT); ++d) {
        if (std::find(order.begin(), order.end(), d) == order.end()) {
            order.push_back(d);
        }
    }
    return order;
}

// Short lengths have a code of their own; longer ones share a code per power of two and tell the
// rest in extra bits. Length 100: 100 - 14 = 86 lies between 64 and 127, so k = 6, the length code
// is 20 and 6 extra bits hold the distance from that code's base length.
void addMatch(std::vector<Token>& tokens, int distanceIndex, int length)
{
    int lengthCode;
    int extraBits = 0;
    std::uint32_t extra = 0;
    if (length < MATCH_PLAIN_CODES + 1) {
        lengthCode = length - 1;
    } else {
        int k = 1;
        while ((2 << k) <= length - 14) {
            ++k;
        }
        lengthCode = k + 14;
        extraBits = k;
        extra = std::uint32_t(length - matchBaseLength(lengthCode));
    }
    // With distance index 2 and length code 20 the symbol is 256 + 2 * 32 + 20 = 340.
    tokens.push_back({std::uint16_t(LITERAL_SYMBOLS + distanceIndex * MATCH_LENGTH_CODES + lengthCode),
                      std::uint8_t(extraBits), extra});
}

// Greedy parse: at each place the longest match over the 24 distances.
std::vector<Token> parseBlock(const std::uint8_t* block, int length, const std::vector<int>& distances,
                              int minimumMatch)
{
    std::vector<Token> tokens;
    int p = 0;
    while (p < length) {
        int best = 0;
        int bestIndex = 0;
        for (int j = 0; j < MATCH_DISTANCE_COUNT; ++j) {
            const int d = distances[j];
            // This source would lie before the start of the block. At p = 0 every distance is
            // skipped, so a block starts with a literal.
            if (d > p) {
                continue;
            }
            int n = 0;
            // The match may be longer than its distance and so overlap itself: 100 equal bytes
            // become one literal and, given distance 1, a match of 99.
            while (p + n < length && block[p + n] == block[p + n - d]) {
                ++n;
            }
            // On a tie the earlier index wins, which is the distance found more often in the
            // sample.
            if (n > best) {
                best = n;
                bestIndex = j;
            }
        }
        // minimumMatch must be at least 1. With 0, a place without a match would add a match of
        // length 0 and p would never advance.
        if (best >= minimumMatch) {
            addMatch(tokens, bestIndex, best);
            p += best;
        } else {
            tokens.push_back({block[p], 0, 0});
            ++p;
        }
    }
    return tokens;
}

}  // namespace

// The long form: each length alone, or a length with a repeat count, both
// through two small codes whose own lengths go first in the short form.
void writeCodeLengths(BitWriter* out, const std::uint8_t* lengths)
{
    // The case when every block is stored by request: no symbol was counted, and a single 1 bit
    // replaces the whole stream.
    if (std::all_of(lengths, lengths + BLOCK_SYMBOLS, [](std::uint8_t l) { return l == 0; })) {
        putBits(out, 1, 1);
        return;
    }
    struct Run {
        int length, repeat;
    };
    std::vector<Run> runs;
    // Splits the 1024 lengths into maximal runs of equal values. Unused symbols form runs too,
    // with length 0.
    for (int i = 0; i < BLOCK_SYMBOLS;) {
        int j = i + 1;
        while (j < BLOCK_SYMBOLS && lengths[j] == lengths[i]) {
            ++j;
        }
        runs.push_back({lengths[i], j - i});
        i = j;
    }
    // Maps a repeat count of 2 or more to a symbol. 2 to 33 become 0 to 31 and leave e and extra
    // untouched, so callers set them to 0 first. Larger counts use a power of two: for 100, 100 -
    // 33 = 67 gives k = 6, symbol 38 and extra 67 - 64 = 3 in 6 bits. The longest run, 1024,
    // reaches symbol 41.
    auto repeatSymbol = [](int repeat, int* e, int* extra) {
        if (repeat <= 33) {
            return repeat - 2;
        }
        int k = 0;
        while ((2 << k) <= repeat - 33) {
            ++k;
        }
        *e = k;
        *extra = repeat - 33 - (1 << k);
        return 32 + k;
    };
    std::uint64_t lengthCounts[LENGTH_CODE_SYMBOLS] = {};
    std::uint64_t repeatCounts[LENGTH_CODE_SYMBOLS] = {};
    for (const Run& run : runs) {
        if (run.repeat == 1) {
            ++lengthCounts[run.length];
        } else {
            int e = 0, extra = 0;
            // Adding 32 marks a length that is followed by a repeat count. Lengths must therefore
            // stay below 32, which the limit of 20 on the block code ensures.
            ++lengthCounts[32 + run.length];
            ++repeatCounts[repeatSymbol(run.repeat, &e, &extra)];
        }
    }
    // Both codes' lengths lie in one array, the length code first, so they are written below as
    // one sequence.
    std::uint8_t codeLengths[2 * LENGTH_CODE_SYMBOLS];
    buildCodeLengths(lengthCounts, LENGTH_CODE_SYMBOLS, WRITER_MAX_LENGTH_CODE_LENGTH, codeLengths);
    buildCodeLengths(repeatCounts, LENGTH_CODE_SYMBOLS, WRITER_MAX_LENGTH_CODE_LENGTH,
                     codeLengths + LENGTH_CODE_SYMBOLS);
    std::uint32_t lengthCodes[LENGTH_CODE_SYMBOLS];
    std::uint32_t repeatCodes[LENGTH_CODE_SYMBOLS];
    assignCanonicalCodes(codeLengths, LENGTH_CODE_SYMBOLS, lengthCodes);
    assignCanonicalCodes(codeLengths + LENGTH_CODE_SYMBOLS, LENGTH_CODE_SYMBOLS, repeatCodes);

    putBits(out, 0, 1);  // not all zero: the long form follows
    putBits(out, 0, 1);  // the 128 lengths of the two codes, short form
    const int widest = *std::max_element(codeLengths, codeLengths + 2 * LENGTH_CODE_SYMBOLS);
    int width = 0;
    // The fewest bits that hold the largest length: 5 needs 3 bits. The limit of 15 keeps the
    // width at 4 or less.
    while ((1 << width) <= widest) {
        ++width;
    }
    putBits(out, std::uint32_t(width), 5);
    for (int i = 0; i < 2 * LENGTH_CODE_SYMBOLS;) {
        putBits(out, codeLengths[i], width);
        if (codeLengths[i] != 0) {
            ++i;
            continue;
        }
        int zeros = 0;
        // A zero is followed by 4 bits that count the further zeros, up to 15. Twenty zeros are
        // written as 0, 15 and then 0, 3. A run may pass from the first code's lengths into the
        // second's.
        while (zeros < 15 && i + 1 + zeros < 2 * LENGTH_CODE_SYMBOLS && codeLengths[i + 1 + zeros] == 0) {
            ++zeros;
        }
        putBits(out, std::uint32_t(zeros), 4);
        i += 1 + zeros;
    }
    // A code of one symbol takes no bits, so its length is written as zero bits.
    auto putSymbol = [&](const std::uint8_t* lengthsOf, const std::uint32_t* codes, int symbol) {
        const int used = int(
            std::count_if(lengthsOf, lengthsOf + LENGTH_CODE_SYMBOLS, [](std::uint8_t l) { return l > 0; }));
        if (used > 1) {
            putBits(out, codes[symbol], lengthsOf[symbol]);
        }
    };
    // The same split as in the counting loop above; a symbol used here but not counted there would
    // have no code.
    for (const Run& run : runs) {
        if (run.repeat == 1) {
            putSymbol(codeLengths, lengthCodes, run.length);
            continue;
        }
        int e = 0, extra = 0;
        const int b = repeatSymbol(run.repeat, &e, &extra);
        putSymbol(codeLengths, lengthCodes, 32 + run.length);
        putSymbol(codeLengths + LENGTH_CODE_SYMBOLS, repeatCodes, b);
        if (b >= 32) {
            putBits(out, std::uint32_t(extra), e);
        }
    }
}

bool compressTableData(const std::uint8_t* data, std::int64_t size, std::vector<std::uint8_t>& file, const char** error,
                       const CompressionSettings& settings, CompressionReport* report)
{
    // 1. What the format cannot hold.
    if (size <= 0) {
        *error = "the table is empty";
        return false;
    }
    // Refused before any work is done. Whenever the result is false, file keeps its former
    // contents.
    if (size >= COMPRESSED_FILE_LIMIT) {
        *error = "the table has 2 GiB or more";
        return false;
    }
    // 2. The blocks and the file's 24 distances.
    const std::int64_t blockCount = (size + TB_BLOCK_SIZE - 1) / TB_BLOCK_SIZE;
    // Between 1 and TB_BLOCK_SIZE. A size of 20000 gives 3 blocks, the last with 20000 - 16384 =
    // 3616 bytes.
    const int lastLength = int(size - (blockCount - 1) * TB_BLOCK_SIZE);
    const std::vector<int> distances = chooseDistances(data, size);

    // 3. Every block parsed into tokens, and the symbols counted.
    std::vector<std::vector<Token>> tokens(static_cast<std::size_t>(blockCount));
    std::uint64_t counts[BLOCK_SYMBOLS] = {};
    if (!settings.storeAll) {
        for (std::int64_t b = 0; b < blockCount; ++b) {
            const int length = b == blockCount - 1 ? lastLength : TB_BLOCK_SIZE;
            // The lower bound of 1 keeps parseBlock moving forward whatever the settings say.
            tokens[b] = parseBlock(data + b * TB_BLOCK_SIZE, length, distances, std::max(1, settings.minimumMatch));
            for (const Token& t : tokens[b]) {
                ++counts[t.symbol];
            }
        }
    }
    // 4. One prefix code for all blocks.
    std::uint8_t lengths[BLOCK_SYMBOLS];
    buildCodeLengths(counts, BLOCK_SYMBOLS, WRITER_MAX_CODE_LENGTH, lengths);
    std::uint32_t codes[BLOCK_SYMBOLS];
    assignCanonicalCodes(lengths, BLOCK_SYMBOLS, codes);
    // Must agree with the reader's view of a one-symbol code: its length is recorded as 1, yet the
    // symbol is left out of the blocks.
    const bool singleSymbol = std::count_if(lengths, lengths + BLOCK_SYMBOLS, [](std::uint8_t l) { return l > 0; }) ==
                              1;

    // 5. Each block coded, or stored when coding does not make it shorter (a
    // block as long as its data is read as stored).
    std::vector<std::vector<std::uint8_t>> blocks(static_cast<std::size_t>(blockCount));
    std::int64_t stored = 0;
    for (std::int64_t b = 0; b < blockCount; ++b) {
        const int length = b == blockCount - 1 ? lastLength : TB_BLOCK_SIZE;
        const std::uint8_t* raw = data + b * TB_BLOCK_SIZE;
        // 5.1 The tokens in the block code; a code of one symbol takes no bits.
        BitWriter writer;
        if (!settings.storeAll) {
            for (const Token& t : tokens[b]) {
                if (!singleSymbol) {
                    putBits(&writer, codes[t.symbol], lengths[t.symbol]);
                }
                if (t.extraBits > 16) {
                    putBits(&writer, t.extra >> 16, t.extraBits - 16);
                    putBits(&writer, t.extra & 0xFFFF, 16);
                } else if (t.extraBits > 0) {
                    putBits(&writer, t.extra, t.extraBits);
                }
            }
            flushBits(&writer);
            // Happens when the only symbol has no extra bits. Without this byte the length would
            // be 0, which the size stream reserves for a whole block.
            if (writer.bytes.empty()) {
                writer.bytes.push_back(0);  // a block has at least one byte
            }
        }
        // 5.2 The shorter of the two; the tokens are no longer needed.
        if (settings.storeAll || writer.bytes.size() >= std::size_t(length)) {
            blocks[b].assign(raw, raw + length);
            ++stored;
        } else {
            blocks[b] = std::move(writer.bytes);
        }
        tokens[b].clear();
        tokens[b].shrink_to_fit();
    }

    // 6. The size stream (0 stands for a whole block) and the code lengths.
    BitWriter sizes;
    for (std::int64_t b = 0; b < blockCount; ++b) {
        // The mask turns 8192 into 0 and leaves 1 to 8191 alone. Blocks are neither empty nor
        // longer than 8192 bytes, so 0 has one meaning.
        putBits(&sizes, std::uint32_t(blocks[b].size()) & (TB_BLOCK_SIZE - 1), TB_LOG2_BLOCK_SIZE);
    }
    putBits(&sizes, std::uint32_t(lastLength) & (TB_BLOCK_SIZE - 1), TB_LOG2_BLOCK_SIZE);
    for (int d : distances) {
        putBits(&sizes, std::uint32_t(d), TB_LOG2_BLOCK_SIZE);
    }
    flushBits(&sizes);
    BitWriter codeStream;
    writeCodeLengths(&codeStream, lengths);
    flushBits(&codeStream);

    // 7. The header's size, and the file's, which must stay below 2 GiB.
    const std::int64_t headerSize = sizeStreamOffset(blockCount) + std::int64_t(sizes.bytes.size()) +
                                    std::int64_t(codeStream.bytes.size()) + 4;
    std::int64_t total = headerSize;
    for (const auto& block : blocks) {
        total += std::int64_t(block.size());
    }
    // Checked on the sum of header and blocks, since the header can push a table just under the
    // limit over it even if the blocks do not shrink.
    if (total >= COMPRESSED_FILE_LIMIT) {
        *error = "the compressed file would reach 2 GiB";
        return false;
    }

    // 8. The header: fixed fields, block records, streams, its checksum.
    file.assign(std::size_t(headerSize), 0);
    std::memcpy(file.data(), COMPRESSED_BANNER, COMPRESSED_BANNER_SIZE);
    writeBigEndian32(file.data() + HEADER_SIZE_FIELD, std::uint32_t(headerSize));
    file[LOG2_BLOCK_SIZE_FIELD] = TB_LOG2_BLOCK_SIZE;
    file[DISTANCE_COUNT_FIELD] = MATCH_DISTANCE_COUNT;
    writeBigEndian32(file.data() + BLOCK_COUNT_FIELD, std::uint32_t(blockCount));
    writeBigEndian32(file.data() + FORMAT_TAG_FIELD, COMPRESSED_FORMAT_TAG);
    for (std::int64_t b = 0; b < blockCount; ++b) {
        const int length = b == blockCount - 1 ? lastLength : TB_BLOCK_SIZE;
        // Taken over the raw bytes, not the coded ones, so the reader can compare it only after
        // expanding the block.
        writeBigEndian32(file.data() + COMPRESSED_FIXED_HEADER + BLOCK_RECORD_SIZE * b,
                         tableChecksum(data + b * TB_BLOCK_SIZE, length));
    }
    std::uint8_t* p = file.data() + sizeStreamOffset(blockCount);
    std::memcpy(p, sizes.bytes.data(), sizes.bytes.size());
    p += sizes.bytes.size();
    std::memcpy(p, codeStream.bytes.data(), codeStream.bytes.size());
    // Has to come last among the header writes, as it covers every header byte before its own
    // four.
    writeBigEndian32(file.data() + headerSize - 4, tableChecksum(file.data(), int(headerSize - 4)));
    // 9. The blocks behind it.
    file.reserve(std::size_t(total));
    // Block order is essential: the file stores no offsets, so a block's place follows from the
    // header size and the lengths before it.
    for (const auto& block : blocks) {
        file.insert(file.end(), block.begin(), block.end());
    }
    // 10. The report.
    if (report != nullptr) {
        report->blocks = blockCount;
        report->storedBlocks = stored;
        report->headerSize = headerSize;
        report->fileSize = total;
    }
    return true;
}
