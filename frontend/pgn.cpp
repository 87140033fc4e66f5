#include "frontend/pgn.h"

void initializePgn()
{
}
