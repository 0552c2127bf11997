#include "core/registry.h"

int xmlcasecompare = 0;
int dotagresults = 0;
