#include "library/put_item_direct.h"

#include "core/data.h"

// The variable store's indexed write (core/variables.h), 1-based.
void PutDataIndex(std::string_view varname, int col, int row, const Data* newdata);

void PutItemDirect(std::string_view name, const Data* whichcolumn, const Data* whichrow, const Data* newvalue) {
  int col = 0, row = 0;
  PutItemDirectIndices(name, whichcolumn, whichrow, newvalue, &col, &row);
  PutDataIndex(name, col, row, newvalue);
}
