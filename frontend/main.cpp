#include "board/output.h"
#include "frontend/book_builder.h"
#include "frontend/command_line.h"
#include "frontend/module_tests.h"
#include "frontend/startup.h"
#include "frontend/suite_runner.h"
#include "frontend/uci.h"

int main(int argc, char* argv[])
{
    parseCommandLine(argc, argv, &commandLineOptions);
    initializeProgram();

    if (commandLineOptions.uciMode) {
        runUciLoop();
        return 0;
    }
    // Batch modes in a fixed order, each only when the one before did not fail.
    if (commandLineOptions.moduleTest && runModuleTests() != 0) {
        printOut("\n##### Moduletest failed! #####\n");
        return -1;
    }
    if (commandLineOptions.testFile != nullptr && runTestSuite(commandLineOptions.testFile) != 0) {
        return -1;
    }
    if (commandLineOptions.bookFile != nullptr) {
        // The builder has reported any failure; a broken book is no success.
        int status = openBook(&bookBuilder, commandLineOptions.bookFile);
        if (status == 0) status = initBook(&bookBuilder);
        if (status == 0) status = buildBook(&bookBuilder, commandLineOptions.bookFile, BOOK_PLIES);
        if (closeBook(&bookBuilder) != 0) status = -1;
        if (status != 0) return -1;
    }
    printOut("Main thread terminated.\n");
    return 0;
}
