// Compresses one uncompressed tablebase file (a table side, or one extent of
// a split side) into the block-compressed form that the engine reads:
//
//   tablebase_compress IN OUT
//
// for example tablebase_compress tb/krk.nbw tb/krk.nbw.emd. The output is
// read back through the engine's own reader and compared block by block
// before the program reports success (exit status 0; 1 on any failure).
// It is written under a temporary name beside OUT, which it replaces only
// when complete and read back: a failure leaves a file of that name as it
// was, and OUT may not be IN itself, under any name.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/file_tools.h"
#include "tablebase/compressed_writer.h"
#include "tools/support/compressed_read_back.h"

namespace {

constexpr std::size_t TEMP_NAME_SIZE = 4096;

// Every block of the written file (path, reported as name) must expand to
// the input's bytes.
bool verify(const char* path, const char* name, const std::vector<std::uint8_t>& data)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "tablebase_compress: cannot reopen %s\n", name);
        return false;
    }
    CompressedReadBack back;
    int code = openReadBack(&back, f);
    bool ok = code == 0;
    for (int b = 0; ok && b < back.table->blockCount; ++b) {
        bool same = false;
        code = expandAndCompare(&back, b, data, &same);
        ok = code == 0 && same;
        if (!ok && code == 0) {
            std::fprintf(stderr, "tablebase_compress: block %d of %s reads back wrong\n", b, name);
        }
    }
    if (code != 0) {
        std::fprintf(stderr, "tablebase_compress: %s reads back with error code %d\n", name, code);
    }
    closeReadBack(&back);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tablebase_compress IN OUT\n");
        return 1;
    }
    // Compressing a table into itself would destroy it; and a name that
    // holds a directory or a device is nothing to replace.
    if (isSameFile(argv[1], argv[2])) {
        std::fprintf(stderr, "tablebase_compress: %s is the input file %s\n", argv[2], argv[1]);
        return 1;
    }
    if (!isFreeOrRegularFile(argv[2])) {
        std::fprintf(stderr, "tablebase_compress: cannot create %s\n", argv[2]);
        return 1;
    }
    // Beyond a file size limit a write then fails, and the temporary file
    // goes, instead of the program ending with it left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::uint8_t> data;
    if (!readWholeFile(argv[1], data)) {
        std::fprintf(stderr, "tablebase_compress: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> file;
    const char* error = nullptr;
    CompressionReport report;
    if (!compressTableData(data.data(), std::int64_t(data.size()), file, &error, CompressionSettings(), &report)) {
        std::fprintf(stderr, "tablebase_compress: %s: %s\n", argv[1], error);
        return 1;
    }
    char tempName[TEMP_NAME_SIZE];
    std::FILE* out = createFileBeside(argv[2], tempName, sizeof tempName);
    if (out == nullptr) {
        std::fprintf(stderr, "tablebase_compress: cannot create %s\n", argv[2]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "tablebase_compress: cannot write %s\n", argv[2]);
        unlink(tempName);
        return 1;
    }
    if (!verify(tempName, argv[2], data)) {
        unlink(tempName);
        return 1;
    }
    if (std::rename(tempName, argv[2]) != 0) {
        std::fprintf(stderr, "tablebase_compress: cannot write %s\n", argv[2]);
        unlink(tempName);
        return 1;
    }
    std::printf("%s: %zu bytes in %lld blocks (%lld stored) -> %s: %lld bytes, %.2f%%\n", argv[1], data.size(),
                (long long)report.blocks, (long long)report.storedBlocks, argv[2], (long long)report.fileSize,
                100.0 * double(report.fileSize) / double(data.size()));
    return 0;
}
