// Joining a table's cells into one delimited text, and splitting a delimited text into a
// column or a row.
#pragma once

#include <string>
#include <string_view>

#include "core/data.h"

// All cells in storage order with the delimiter between each two cells.
std::string DataToListStruct(const Data* data, std::string_view delimiter);
// The summed length of all cells.
std::size_t DataTotalLength(const Data* data);

Data* ColToLst(const Data* tablestruct, const Data* delimiterstruct);                           // COLTOLIST(t, d)
Data* NClToLst(const Data* inputtable, const Data* columnstruct, const Data* delimiterstruct);  // COLTOLIST(t, c, d)
Data* RowToLst(const Data* tablestruct, const Data* delimiterstruct);                           // ROWTOLIST(t, d)
Data* NRwToLst(const Data* inputtable, const Data* rowstruct, const Data* delimiterstruct);     // ROWTOLIST(t, r, d)
Data* LstToCol(const Data* liststruct, const Data* delimiterstruct);                            // SPLIT, LISTTOCOL
Data* LstToRow(const Data* liststruct, const Data* delimiterstruct);                            // LISTTOROW
Data* TableToList(const Data* table, const Data* delimiter);                                    // TABLETOLIST
