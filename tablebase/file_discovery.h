#ifndef CORVINA_TABLEBASE_FILE_DISCOVERY_H
#define CORVINA_TABLEBASE_FILE_DISCOVERY_H

// Finding the table files along a directory list, checking their sizes and
// registering them; the entry point of "-e" and "NalimovPath" (loadTablebases,
// initializeTablebase in tablebase.h).
#include <cstdint>

#include "tablebase/tablebase.h"

// Drops the previous registration and registers anew; the largest number of
// men of a registered table (3..6), or 0.
int registerTablebases(const char* pathList);
// True when a file holds a full or the last extent's number of entries;
// otherwise the "corrupted" message is out and the file is to be skipped.
bool checkTableFileSize(int id, int side, int extent, std::uint64_t entries, const char* name);

#endif
