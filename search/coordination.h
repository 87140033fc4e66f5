#ifndef CORVINA_SEARCH_COORDINATION_H
#define CORVINA_SEARCH_COORDINATION_H

// Module start-up; called once by initializeProgram.
void initializeCoordination();

#endif
