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

#include "tablebase/compressed_writer.h"
#include "tools/support/compressed_read_back.h"

namespace {

// Builds 4 MiB of runs with sparse noise. Each run is eight equal bytes from 0 to 6, shifted by 3
// from one row of 64 to the next: bytes 64 to 71 are (3 + 0) % 7 = 3, bytes 72 to 79 are 4.
std::vector<std::uint8_t> generatedData()
{
    std::vector<std::uint8_t> data(4 << 20);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run. The low
        // bits of such a generator repeat quickly, which is why the code below uses shifted
        // values.
        x = x * 1103515245u + 12345u;
        const std::size_t row = i / 64;
        data[i] = std::uint8_t((row * 3 + (i % 64) / 8) % 7);
        // About one byte in twenty becomes a value from 60 to 119, which never coincides with the
        // pattern's 0 to 6.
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
    // The stream reads the vector's memory directly, so file must neither change size nor go away
    // while the stream is in use.
    std::FILE* f = fmemopen(file.data(), file.size(), "rb");
    CompressedReadBack back;
    if (f == nullptr || openReadBack(&back, f) != 0) {
        std::printf("%s: cannot read back\n", name);
        closeReadBack(&back);
        return false;
    }
    long long blocks = 0;
    long long bytes = 0;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    // Time is checked only after a full pass over the blocks, so every block is decoded and
    // compared at least once unless one fails, and a large table may run well beyond a second.
    while (ok && seconds < 1.0) {
        for (int b = 0; ok && b < back.table->blockCount; ++b) {
            bool same = false;
            // The comparison with the original bytes is inside the timed loop, so the printed
            // rates include it.
            ok = expandAndCompare(&back, b, data, &same) == 0 && same;
            ++blocks;
            bytes += back.state->expectedSize;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf("%-14s %9zu -> %8lld bytes (%5.1f%%, %lld of %lld blocks stored), compressed in %.2f s; "
                "%.0f blocks/s, %.0f MB/s decoded%s\n",
                name, data.size(), (long long)report.fileSize, 100.0 * double(report.fileSize) / double(data.size()),
                (long long)report.storedBlocks, (long long)report.blocks, compressSeconds, double(blocks) / seconds,
                double(bytes) / seconds / 1e6, ok ? "" : " (MISMATCH)");
    closeReadBack(&back);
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
        // bench stands on the left so that it runs even after an earlier file has failed; with ok
        // first, the && would skip it.
        ok = bench(slash ? slash + 1 : argv[i], data) && ok;
    }
    return ok ? 0 : 1;
}
