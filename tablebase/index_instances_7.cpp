// The index functions of slice 7 of the registry rows.
#define TABLEBASE_SLICE 7
#include "tablebase/index_instances.h"
