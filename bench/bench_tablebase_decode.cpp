// Compressed tablebase blocks: compression ratio of our writer and decoding
// speed of the reader, per uncompressed table file given (without files, on
// generated table-like data):
//
//   bench_tablebase_decode [FILE.nbw ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tablebase/block_decoder.h"
#include "tablebase/compressed_file.h"
#include "tablebase/compressed_writer.h"

namespace {

bool readWholeFile(const char* name, std::vector<std::uint8_t>& data)
{
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return false;
    std::uint8_t chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

std::vector<std::uint8_t> generatedData()
{
    std::vector<std::uint8_t> data(4 << 20);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < data.size(); ++i) {
        x = x * 1103515245u + 12345u;
        const std::size_t row = i / 64;
        data[i] = std::uint8_t((row * 3 + (i % 64) / 8) % 7);
        if ((x >> 16) % 20 == 0) data[i] = std::uint8_t((x >> 8) % 60 + 60);
    }
    return data;
}

bool bench(const char* name, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> file;
    const char* error = nullptr;
    CompressionReport report;
    const auto c0 = std::chrono::steady_clock::now();
    if (!compressTableData(data.data(), std::int64_t(data.size()), file, &error, CompressionSettings(), &report)) {
        std::printf("%s: %s\n", name, error);
        return false;
    }
    const double compressSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    std::FILE* f = fmemopen(file.data(), file.size(), "rb");
    CompressedTable* table = nullptr;
    DecodeState* state = nullptr;
    if (f == nullptr || openCompressedTable(&table, f) != 0 || newDecodeState(&state, DECODE_BLOCK_SIZE) != 0) {
        std::printf("%s: cannot read back\n", name);
        return false;
    }
    std::vector<std::uint8_t> out(DECODE_BLOCK_SIZE + DECODE_OUTPUT_SLACK);
    long long blocks = 0;
    long long bytes = 0;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    while (ok && seconds < 1.0) {
        for (int b = 0; ok && b < table->blockCount; ++b) {
            ok = initDecodeState(state, DECODE_BLOCK_SIZE, out.data()) == 0 &&
                 loadCompressedBlock(state, table, f, b) == 0 && expandBlock(state, table, state->expectedSize) == 0 &&
                 std::memcmp(out.data(), data.data() + std::size_t(b) * DECODE_BLOCK_SIZE,
                             std::size_t(state->expectedSize)) == 0;
            ++blocks;
            bytes += state->expectedSize;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf("%-14s %9zu -> %8lld bytes (%5.1f%%, %lld of %lld blocks stored), compressed in %.2f s; "
                "%.0f blocks/s, %.0f MB/s decoded%s\n",
                name, data.size(), (long long)report.fileSize, 100.0 * double(report.fileSize) / double(data.size()),
                (long long)report.storedBlocks, (long long)report.blocks, compressSeconds, double(blocks) / seconds,
                double(bytes) / seconds / 1e6, ok ? "" : " (MISMATCH)");
    std::free(state);
    std::free(table);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    bool ok = true;
    if (argc < 2) {
        ok = bench("generated", generatedData());
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<std::uint8_t> data;
        if (!readWholeFile(argv[i], data)) {
            std::printf("%s: cannot read\n", argv[i]);
            ok = false;
            continue;
        }
        const char* slash = std::strrchr(argv[i], '/');
        ok = bench(slash ? slash + 1 : argv[i], data) && ok;
    }
    return ok ? 0 : 1;
}
