#ifndef CORVINA_FRONTEND_UCI_H
#define CORVINA_FRONTEND_UCI_H

// Module start-up; called once by initializeProgram.
void initializeUci();

// The protocol loop of the main thread; returns at "quit" or at the end of input.
void runUciLoop();

#endif
