// The index functions of slice 3 of the registry rows.
#define TABLEBASE_SLICE 3
#include "tablebase/index_instances.h"
