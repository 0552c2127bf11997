// Table built-ins that write one table into another. Each returns the first table's work value.
// The second table's cells are moved when nothing holds it (it is released by the caller as
// usual), else copied.
#pragma once

struct Data;

// table2's rows below table1's, from column 1; more than 100,000 rows in all gives "ERROR".
Data* Append(Data* tableinput1, Data* tableinput2);
// The same rows written below table1's in table1 itself, a value its caller may change.
Data* AppendInPlace(Data* tableinput1, Data* tableinput2);
// table2's columns right of table1's, from row 1; more than 1,000 columns in all gives "ERROR".
Data* Merge(Data* tableinput1, Data* tableinput2);
// fromtable written over totable with its top-left cell at (col, row); col + fromtable's columns
// may not pass 1,000 and row + fromtable's rows may not pass 100,000.
Data* TabToTab(Data* totable, const Data* startcolumn, const Data* startrow, Data* fromtable);
