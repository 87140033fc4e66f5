#include "search/search.h"

void initializeSearch()
{
}
