#ifndef CORVINA_BOARD_MOVE_GENERATION_H
#define CORVINA_BOARD_MOVE_GENERATION_H

// Module start-up; called once by initializeProgram.
void initializeMovegeneration();

#endif
