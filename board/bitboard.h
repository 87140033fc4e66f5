#ifndef CORVINA_BOARD_BITBOARD_H
#define CORVINA_BOARD_BITBOARD_H

// Module start-up; called once by initializeProgram.
int initializeBitboard();

#endif
