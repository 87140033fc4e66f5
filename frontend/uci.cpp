#include "frontend/uci.h"

#include <cstdio>

void initializeUci()
{
}

// Placeholder until the command loop exists: consume the input to its end.
void runUciLoop()
{
    char line[8192];
    while (fgets(line, sizeof line, stdin) != nullptr) {
    }
}
