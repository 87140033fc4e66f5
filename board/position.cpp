#include "board/position.h"

int initializePosition()
{
    return 0;
}
