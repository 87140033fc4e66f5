#ifndef CORVINA_FRONTEND_PGN_H
#define CORVINA_FRONTEND_PGN_H

// Module start-up; called once by initializeProgram.
void initializePgn();

#endif
