/*
 * Picks the value a table built-in may change, which can be the argument itself, and tests for
 * text tables.
 */
#include "library/table_work.h"

#include "core/data.h"

Data* DataFindTemp1(Data* data) { return DataIsLocked(data) ? DataCopy(data) : data; }

int DataIsTextTable(const Data* data) { return data->type == DATA_TEXT ? 1 : 0; }
