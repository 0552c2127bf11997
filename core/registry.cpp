/*
 * Defines the process-wide int xmlcasecompare, which starts at 0.
 */
#include "core/registry.h"

int xmlcasecompare = 0;
