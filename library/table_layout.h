// LAYOUT: a new table of chosen columns and constant texts.
#pragma once

#include "core/data.h"

// layouttable: row 1 the items' values, row 2 "index" for an item written [n], else "text".
Data* Layout(const Data* tablestruct, const Data* layouttable);
