#ifndef CORVINA_TOOLS_SUPPORT_PROGRAM_ARGUMENTS_H
#define CORVINA_TOOLS_SUPPORT_PROGRAM_ARGUMENTS_H

// The command-line check the tools and benchmarks share.
#include <cstdio>

// Whether the program was given at least `needed` arguments; if not, says
// "usage: PROGRAM WORDS" on standard error.
inline bool hasArguments(int argc, char** argv, int needed, const char* words)
{
    if (argc > needed) return true;
    std::fprintf(stderr, "usage: %s %s\n", argv[0], words);
    return false;
}

#endif
