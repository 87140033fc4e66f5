#include "frontend/test_suite.h"

// The test-suite runner is not written yet.
int runTestSuite(const char*)
{
    return 0;
}
