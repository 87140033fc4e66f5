// The index functions of slice 5 of the registry rows.
#define TABLEBASE_SLICE 5
#include "tablebase/index_instances.h"
