#ifndef CORVINA_FRONTEND_IO_H
#define CORVINA_FRONTEND_IO_H

// Module start-up; called once by initializeProgram.
void initializeIo();

#endif
