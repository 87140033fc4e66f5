#include "search/evaluation_bitbase.h"

int kpkIndex(const Position*) { return 0; }
int kpkProbe(const Position*) { return 800; }
