#ifndef CORVINA_TABLEBASE_INDEX_INSTANCES_H
#define CORVINA_TABLEBASE_INDEX_INSTANCES_H

// Compiles the index functions of the registry rows of slice
// TABLEBASE_SLICE, which the including file defines.
#include "tablebase/index_position.h"

#define TABLEBASE_ROWS(slice) ((slice) == TABLEBASE_SLICE)
#define TABLEBASE(id, signature, flags, white, black)                                                                  \
    template UINT64 indexPosition<signature, 0>(const std::int32_t*, const std::int32_t*, int, int);                   \
    template UINT64 indexPosition<signature, 1>(const std::int32_t*, const std::int32_t*, int, int);
#include "tablebase/descriptor_list.h"
#undef TABLEBASE
#undef TABLEBASE_ROWS

#endif
