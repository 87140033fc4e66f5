/*
 * Fills the options in one pass from left to right, so a repeated value flag keeps its last value.
 */
#include "frontend/command_line.h"

#include <cstring>

void parseCommandLine(int argc, const char* const* argv, CommandLineOptions* options)
{
    *options = CommandLineOptions{0, 1, 0, nullptr, nullptr, nullptr};
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) {
            break;
        }
        // A value is whatever follows the flag, even if it looks like one: "-t -m" makes "-m" the
        // test file and does not start the module test. A final "-t" changes nothing.
        const bool hasValue = i + 1 < argc && argv[i + 1] != nullptr;
        if (strcmp(arg, "-m") == 0) {
            options->moduleTest = 1;
            options->uciMode = 0;
        } else if (strcmp(arg, "-d") == 0) {
            options->evalOnly = 1;
        } else if (strcmp(arg, "-t") == 0) {
            if (hasValue) {
                options->uciMode = 0;
                options->testFile = argv[++i];
            }
        } else if (strcmp(arg, "-e") == 0) {
            if (hasValue) {
                options->tablebasePath = argv[++i];
            }
        } else if (strcmp(arg, "-b") == 0) {
            // Leaves protocol mode alone: the book is built only together with -m or -t.
            if (hasValue) {
                options->bookFile = argv[++i];
            }
        }
    }
}
