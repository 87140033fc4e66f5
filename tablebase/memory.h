#ifndef CORVINA_TABLEBASE_MEMORY_H
#define CORVINA_TABLEBASE_MEMORY_H

#include <cstddef>

// Heap memory for the tablebase module. Running out is fatal: the message
// goes straight to standard output and the program ends with status 1.
void* allocTablebaseMemory(std::size_t bytes);

#endif
