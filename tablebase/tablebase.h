#ifndef CORVINA_TABLEBASE_TABLEBASE_H
#define CORVINA_TABLEBASE_TABLEBASE_H

#include "corvina.h"

// Module start-up; called once by initializeProgram.
int initializeTablebase();

// Registers the tablebases found along a path list (the part before the
// first blank); 0 on success, -1 when none are found.
int loadTablebases(const char* pathList);
// Replaces the block cache by one of the given size in MB; 0 on success.
int setTablebaseCache(unsigned megabytes);
// Set while registered tablebases and a cache are usable.
extern bool tablebasesAvailable;
// The exact value of a position with few men, or TB_NO_SCORE.
int probeTablebase(const Position* position);

#endif
