// Repeated rows: NODUPS keeps one row of each group, DUPS only the rows that repeat.
#pragma once

#include "core/data.h"

// Rows are equal when every pair of cells is equal without regard to letter case.
Data* DeleteDupRow(const Data* data);  // NODUPS
Data* GetDupRow(const Data* data);     // DUPS
