#ifndef CORVINA_FRONTEND_UCI_H
#define CORVINA_FRONTEND_UCI_H

// Module start-up; called once by initializeProgram.
void initializeUci();

#endif
