#include "board/move_generation.h"

void initializeMovegeneration()
{
}
