// Table built-ins that delete, insert, fill, exchange and reverse columns and rows. Each returns
// the work value of its table (the argument itself when nothing holds it, else a copy), or
// "ERROR" with the argument unchanged.
#pragma once

struct Data;

// Columns col1..col2 removed; col2 beyond the last column deletes to the last; col2 < col1 or col1
// beyond the last column leaves the table unchanged; removing every column leaves the empty text.
Data* DelCols(Data* tableinput, const Data* startcolumn, const Data* endcolumn);
Data* DelCol(Data* tableinput, const Data* whichcolumn);
Data* DelRows(Data* tableinput, const Data* startrow, const Data* endrow);
Data* DelRow(Data* tableinput, const Data* whichrow);

// n empty columns before column col; beyond the last column + 1 the table is only widened to
// col-1+n columns. The width may not pass 1,000 columns (rows: 100,000).
Data* InsCols(Data* tableinput, const Data* startcolstruct, const Data* numcolsstruct);
Data* InsRows(Data* tableinput, const Data* startrowstruct, const Data* numrowsstruct);
// One column inserted at col holding value's first cell, or the row numbers 1, 2, 3 ...
Data* InsFllCl(Data* inputtable, const Data* whichcolumn, const Data* initialvalue);
Data* InsIdxCl(Data* tableinput, const Data* whichcol);

// Every cell of the column (row) set to value's first cell, the table first grown to reach it.
Data* FillCol(Data* inputtable, const Data* whichcolumn, const Data* initialvalue);
Data* FillRow(Data* inputtable, const Data* whichrow, const Data* initialvalue);
// The column overwritten with the row numbers 1, 2, 3 ...
Data* FllIdxCl(Data* inputtable, const Data* whichcolumn);

// The two columns (rows) exchanged, the table first grown to the larger index.
Data* SwchCols(Data* tableinput, const Data* col1struct, const Data* col2struct);
Data* SwchRows(Data* tableinput, const Data* row1struct, const Data* row2struct);
// The columns (rows) in reverse order.
Data* TabFlipH(Data* tableinput);
Data* TabFlipV(Data* tableinput);
