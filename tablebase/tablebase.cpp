#include "tablebase/tablebase.h"

int initializeTablebase()
{
    return 0;
}
