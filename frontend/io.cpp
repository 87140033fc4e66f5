/*
 * Provides the io module's start-up step, which does nothing here.
 */
#include "frontend/io.h"

void initializeIo()
{
}
