// The index functions of slice 8 of the registry rows.
#define TABLEBASE_SLICE 8
#include "tablebase/index_instances.h"
