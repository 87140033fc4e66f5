#include "tablebase/tablebase.h"

#include "corvina.h"
#include "frontend/io.h"

bool tablebasesAvailable = false;

// Until the tablebase reader exists, no path list holds any tables.
int loadTablebases(const char* pathList)
{
    printOut("### Error while looking for tablebases in %s ###\n", pathList);
    tablebasesAvailable = false;
    return -1;
}

// Without tables there is nothing to cache; only the size check remains.
int setTablebaseCache(unsigned megabytes)
{
    if (megabytes == 0) {
        printOut("### Could not set tablebase cache size (%lu bytes). ###\n", 0ul);
        return -2;
    }
    return 0;
}

int initializeTablebase()
{
    if (commandLineOptions.tablebasePath != nullptr) {
        return loadTablebases(commandLineOptions.tablebasePath);
    }
    return 0;
}

// No tables are ever registered yet, so the search never gets here.
int probeTablebase(const Position*)
{
    return TB_NO_SCORE;
}
