#include "search/hash.h"

void initializeHash()
{
}
