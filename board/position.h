#ifndef CORVINA_BOARD_POSITION_H
#define CORVINA_BOARD_POSITION_H

// Module start-up; called once by initializeProgram.
int initializePosition();

#endif
