#include "frontend/uci.h"

void initializeUci()
{
}
