#ifndef CORVINA_TABLEBASE_TABLEBASE_H
#define CORVINA_TABLEBASE_TABLEBASE_H

// Module start-up; called once by initializeProgram.
int initializeTablebase();

#endif
