// The index functions of slice 6 of the registry rows.
#define TABLEBASE_SLICE 6
#include "tablebase/index_instances.h"
