#ifndef CORVINA_TESTS_TABLEBASE_FILE_SUPPORT_H
#define CORVINA_TESTS_TABLEBASE_FILE_SUPPORT_H

// Table files made by hand for the reader's tests: a scratch directory,
// sparse files of a given length with chosen bytes, and positions set up
// square by square (also ones no FEN reader would take).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "board/bitboard.h"
#include "board/position.h"
#include "corvina.h"
#include "tablebase/descriptor.h"
#include "tools/support/test_startup.h"

namespace tbfile {

// A fresh directory under /tmp, removed with everything in it.
struct ScratchDirectory {
    std::string path;
    ScratchDirectory()
    {
        char name[] = "/tmp/corvina-tb-XXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~ScratchDirectory()
    {
        if (path.rfind("/tmp/corvina-tb-", 0) != 0) return;
        nftw(
            path.c_str(), [](const char* file, const struct stat*, int, struct FTW*) { return std::remove(file); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A file of length bytes, all zero (holes) except the given bytes.
inline bool writeSparseFile(const std::string& name, std::int64_t length,
                            std::initializer_list<std::pair<std::int64_t, int>> bytes = {})
{
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, off_t(length)) == 0;
    for (const auto& [offset, value] : bytes) {
        const unsigned char byte = static_cast<unsigned char>(value);
        ok = ok && pwrite(fd, &byte, 1, off_t(offset)) == 1;
    }
    return close(fd) == 0 && ok;
}

// A file of length bytes that all hold value.
inline bool writeUniformFile(const std::string& name, std::int64_t length, int value)
{
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) return false;
    const std::vector<unsigned char> bytes(std::size_t(length), static_cast<unsigned char>(value));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

inline bool overwriteByte(const std::string& name, std::int64_t offset, int value)
{
    const int fd = open(name.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const unsigned char byte = static_cast<unsigned char>(value);
    const bool ok = pwrite(fd, &byte, 1, off_t(offset)) == 1;
    return close(fd) == 0 && ok;
}

// A position from its men, without any soundness test.
inline Position makePosition(std::initializer_list<std::pair<Piece, Square>> men, Color toMove,
                             Square enPassant = NO_SQUARE)
{
    Position pos{};
    for (Square& s : pos.board) s = NO_PIECE;
    for (const auto& [piece, square] : men) pos.board[square] = piece;
    pos.activeColor = toMove;
    pos.enPassantSquare = enPassant;
    pos.moveNumber = 1;
    recalculatePosition(&pos);
    pos.enPassantSquare = enPassant;  // kept even where recalculation would drop it
    return pos;
}

}  // namespace tbfile

#endif
