#ifndef CORVINA_SEARCH_SEARCH_H
#define CORVINA_SEARCH_SEARCH_H

// Module start-up; called once by initializeProgram.
void initializeSearch();

#endif
