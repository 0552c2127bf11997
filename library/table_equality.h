// Equality of whole tables: same shape and every pair of cells equal.
#pragma once

#include "core/data.h"

Data* TabEqual(const Data* table1, const Data* table2);  // ISTABLEEQX: letter case counts
Data* TabAEql(const Data* table1, const Data* table2);   // ISTABLEEQ: letter case ignored
Data* TabNEql(const Data* table1, const Data* table2);   // ISTABLEEQN: numerically where both are numbers
