// The index functions of slice 4 of the registry rows.
#define TABLEBASE_SLICE 4
#include "tablebase/index_instances.h"
