#ifndef CORVINA_SEARCH_EVALUATION_H
#define CORVINA_SEARCH_EVALUATION_H

// Module start-up; called once by initializeProgram.
void initializeEvaluation();

#endif
