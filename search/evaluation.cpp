#include "search/evaluation.h"

void initializeEvaluation()
{
}
