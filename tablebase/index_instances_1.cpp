// The index functions of slice 1 of the registry rows.
#define TABLEBASE_SLICE 1
#include "tablebase/index_instances.h"
