#ifndef CORVINA_TABLEBASE_INDEX_FUNCTIONS_H
#define CORVINA_TABLEBASE_INDEX_FUNCTIONS_H

// The entry numbers of the tables: one function per table and side to move,
// all instances of one template over the material signature.
#include <cstdint>

#include "corvina.h"
#include "tablebase/index_interface.h"
#include "tablebase/index_layout.h"

// The number of values the index function of a signature can return for
// a side to move (0 White, 1 Black), the en-passant region included. Needs
// buildIndexTables.
std::int64_t indexRange(const char* signature, int side);

// Entry number of a position of signature Name with side Side to move.
// The registry's instances are compiled in tablebase/index_instances_*.cpp;
// tablebase/index_position.h holds the definition.
template <SignatureName Name, int Side>
UINT64 indexPosition(const std::int32_t* white, const std::int32_t* black, int epSquare, int invert);

#endif
