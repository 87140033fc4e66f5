#include "frontend/module_tests.h"

// No module self-test is written yet.
int runModuleTests()
{
    return 0;
}
