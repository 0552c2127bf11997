/*
 * Checks and converts both indices before it stores the value, so a failed check ends the run with
 * the table unchanged.
 */
#include "library/put_item_direct.h"

#include "core/data.h"
#include "core/variables.h"

void PutItemDirect(Variables& vars, std::string_view name, const Data* whichcolumn, const Data* whichrow,
                   const Data* newvalue, NameSlot* slot) {
  int col = 0, row = 0;
  PutItemDirectIndices(name, whichcolumn, whichrow, newvalue, &col, &row);
  PutDataIndex(vars, name, col, row, newvalue, slot);
}
