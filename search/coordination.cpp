#include "search/coordination.h"

void initializeCoordination()
{
}
