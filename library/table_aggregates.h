// Numeric aggregates over a whole table, one column or one row.
#pragma once

#include "core/data.h"

// An aggregate (DataMax ... DataSumSquares of core/data.h): 0 success, 1 overflow, 2 a number
// beyond the limit, 3 no numeric cell.
using Aggregate = int (*)(double* result, const Data* data);

// The aggregate is called only once the input has passed as a text table, and any nonzero code
// from it becomes an error value.
Data* GeneralNumericTableCall(const Data* tableinput, Aggregate aggregate);
// The column counts from 1 up to the table's number of columns. The aggregate gets a copy of that
// column alone, so it can treat it as a whole table.
Data* GeneralNumericColumnCall(const Data* tableinput, const Data* whichcolumn, Aggregate aggregate);
// Works as the column form does, with the index tested against the number of rows.
Data* GeneralNumericRowCall(const Data* tableinput, const Data* whichrow, Aggregate aggregate);

// MAX(...), MAXTABLE ... SUMSQRTABLE.
Data* Max(const Data* tableinput);
Data* Min(const Data* tableinput);
Data* Ave(const Data* tableinput);
Data* Med(const Data* tableinput);
Data* ProdTab(const Data* tableinput);
Data* SumTable(const Data* tableinput);
Data* SSqr(const Data* tableinput);

// In the column forms the index is the second argument; a bad one gives an error value and the
// aggregate does not run.
Data* MaxCol(const Data* tableinput, const Data* whichcolumn);
Data* MinCol(const Data* tableinput, const Data* whichcolumn);
Data* AveCol(const Data* tableinput, const Data* whichcolumn);
Data* MedCol(const Data* tableinput, const Data* whichcolumn);
Data* ProdCol(const Data* tableinput, const Data* whichcolumn);
Data* SumCol(const Data* tableinput, const Data* whichcolumn);
Data* SSqrCol(const Data* tableinput, const Data* whichcolumn);

Data* MaxRow(const Data* tableinput, const Data* whichrow);
Data* MinRow(const Data* tableinput, const Data* whichrow);
Data* AveRow(const Data* tableinput, const Data* whichrow);
Data* MedRow(const Data* tableinput, const Data* whichrow);
Data* ProdRow(const Data* tableinput, const Data* whichrow);
Data* SumRow(const Data* tableinput, const Data* whichrow);
Data* SSqrRow(const Data* tableinput, const Data* whichrow);
