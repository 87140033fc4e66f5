#ifndef CORVINA_BOARD_FILE_TOOLS_H
#define CORVINA_BOARD_FILE_TOOLS_H

// Output files that replace a file of their name only when they are
// complete: written under a temporary name beside it, then renamed.

#include <cstddef>
#include <cstdio>

// The unique suffix mkstemp fills in.
inline constexpr const char* TEMP_FILE_SUFFIX = ".XXXXXX";

// True when both names lead to one file (the same device and inode after
// following links); false when either cannot be looked at.
bool isSameFile(const char* a, const char* b);

// True when nothing has the name, or a regular file (which a finished
// output may replace); false for anything else or when it cannot be told.
bool isFreeOrRegularFile(const char* name);

// A new file beside the named one, its name with TEMP_FILE_SUFFIX filled
// in, in tempName (size bytes); created exclusively, so never through a link
// that was there before, and with the permissions a new file of that name
// would get. Null, with tempName empty, when it cannot be created.
std::FILE* createFileBeside(const char* name, char* tempName, std::size_t size);

#endif
