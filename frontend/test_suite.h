#ifndef CORVINA_FRONTEND_TEST_SUITE_H
#define CORVINA_FRONTEND_TEST_SUITE_H

// The "-t" runner: 0, or -1 when the test file cannot be read.
int runTestSuite(const char* fileName);

#endif
