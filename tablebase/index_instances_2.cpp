// The index functions of slice 2 of the registry rows.
#define TABLEBASE_SLICE 2
#include "tablebase/index_instances.h"
