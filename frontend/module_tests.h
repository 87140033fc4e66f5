#ifndef CORVINA_FRONTEND_MODULE_TESTS_H
#define CORVINA_FRONTEND_MODULE_TESTS_H

// The "-m" driver: 0 when every module passed its self-test, non-zero at the first failure.
int runModuleTests();

#endif
