#include "board/bitboard.h"

int initializeBitboard()
{
    return 0;
}
