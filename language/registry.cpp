/*
 * Defines the global xmlcasecompare, which starts out as 0.
 */
#include "language/registry.h"

int xmlcasecompare = 0;
