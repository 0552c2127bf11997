// A value as one text: the table test and the flattening of a table into one text.
#pragma once

struct Data;

// 1 when the value has more than one row or more than one column.
int DataIsTable(const Data* data);
// The summed length of all cells, plus 1.
long DataStringLength(const Data* data);
// A new one-cell value: every cell run together, row by row, without separator.
Data* DataConvertToList(const Data* input);
