// Table built-ins that measure tables and read, write and cut out cells. Column and row
// arguments count from 1 and go through the index check (a whole number from 1 to 1,000
// columns or 100,000 rows, else "ERROR"). Built-ins that change a table return its work value.
#pragma once

struct Data;

Data* NumCols(const Data* input);
Data* NumRows(const Data* input);
Data* NumItems(const Data* input);
// A copy of the cell; the empty text beyond the table.
Data* GetItem(const Data* tableinput, const Data* whichcolumn, const Data* whichrow);
// The table grown to hold the cell, the cell set to newvalue's first cell.
Data* PutItem(Data* tableinput, const Data* whichcolumn, const Data* whichrow, const Data* newvalue);
// The two cells exchanged, the table first grown to hold both.
Data* FlipItem(Data* whichtable, const Data* columnxstruct, const Data* rowxstruct, const Data* columnystruct,
               const Data* rowystruct);
// A new table, every cell a copy of initialvalue's first cell.
Data* MakTable(const Data* numcolumns, const Data* numrows, const Data* initialvalue);
// The block leftcolumn..rightcolumn x toprow..bottomrow, its cells beyond the table empty;
// the empty text when the block has no column or no row.
Data* SubTable(const Data* tableinput, const Data* leftcolumn, const Data* rightcolumn, const Data* toprow,
               const Data* bottomrow);
Data* Column(const Data* tableinput, const Data* whichcolumn);  // of the table's height
Data* Row(const Data* tableinput, const Data* whichrow);        // of the table's width
