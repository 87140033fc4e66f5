#ifndef CORVINA_FRONTEND_COMMAND_LINE_H
#define CORVINA_FRONTEND_COMMAND_LINE_H

#include "corvina.h"

// Never fails: unknown arguments and value flags without a value are ignored.
void parseCommandLine(int argc, const char* const* argv, CommandLineOptions* options);

#endif
