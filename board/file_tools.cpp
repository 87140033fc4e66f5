/*
 * Checks output names through stat and creates the uniquely named temporary file that output is
 * written to first.
 */
#include "board/file_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool isSameFile(const char* a, const char* b)
{
    struct stat first {};
    struct stat second {};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool isFreeOrRegularFile(const char* name)
{
    struct stat info {};
    if (stat(name, &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

std::FILE* createFileBeside(const char* name, char* tempName, std::size_t size)
{
    const int length = std::snprintf(tempName, size, "%s%s", name, TEMP_FILE_SUFFIX);
    const int fd = length >= 0 && std::size_t(length) < size ? mkstemp(tempName) : -1;
    if (fd < 0) {
        if (size > 0) tempName[0] = '\0';
        return nullptr;
    }
    // The mask can only be read by setting it, hence the immediate restore. mkstemp gives the
    // owner alone access; with mask 022 this widens it to 0644.
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        // No stream owns fd yet, so it is closed by hand.
        close(fd);
        unlink(tempName);
        tempName[0] = '\0';
    }
    return file;
}
