#include "tablebase/memory.h"

#include <cstdio>
#include <cstdlib>

void* allocTablebaseMemory(std::size_t bytes)
{
    // A zero-byte request still gets a block of its own (malloc may answer null).
    void* memory = std::malloc(bytes != 0 ? bytes : 1);
    if (memory == nullptr) {
        std::printf("*** Cannot allocate %zu bytes of memory\n", bytes);
        std::fflush(stdout);
        std::exit(1);
    }
    return memory;
}
