// The indexed assignments NAME[col]=value and NAME[col,row]=value. Unlike the table built-ins,
// a bad index ends the run.
#pragma once

#include <string_view>

struct Data;
struct NameSlot;
struct Variables;

// Stores newvalue's first cell at (col, row), 1-based, of the variable `name` (as written, a
// leading '@' included), growing its table; through the name's slot when one is given.
void PutItemDirect(Variables& vars, std::string_view name, const Data* whichcolumn, const Data* whichrow,
                   const Data* newvalue, NameSlot* slot = nullptr);

// The checks of PutItemDirect: the 1-based column and row, or the end of the run with the
// message of the first failed check.
void PutItemDirectIndices(std::string_view name, const Data* whichcolumn, const Data* whichrow, const Data* newvalue,
                          int* col, int* row);
