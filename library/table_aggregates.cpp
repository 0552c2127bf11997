/*
 * Runs one aggregate function over a whole table, or over a copy of one column or row, and turns
 * the number it gives into a new value. The short functions at the end only choose the aggregate
 * and the shape; the checks, the error answers and the freeing of memory sit in the table call and
 * in the line call that columns and rows share.
 */
#include "library/table_aggregates.h"

#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_work.h"

Data* GeneralNumericTableCall(const Data* tableinput, Aggregate aggregate) {
  if (!DataIsTextTable(tableinput)) return DataTableError();
  double number = 0;
  // Every nonzero code gives the same plain error, so an overflow and a table without numeric
  // cells look alike to the caller.
  if (aggregate(&number, tableinput) != 0) return DataCreateError();
  return DataCreateNumber(number);
}

namespace {

// The column (or row) call: the index is tested against the table's own extent.
Data* GeneralNumericLineCall(const Data* tableinput, const Data* which, Aggregate aggregate, bool column) {
  if (!DataIsTextTable(tableinput)) return DataTableError();
  int index = 0;
  int extent = column ? tableinput->cols : tableinput->rows;
  // The index is checked before the copy is made, so this early return has nothing to free.
  if (Data* error = IndexArguments({{which, extent, &index}})) return error;
  // Without a column or row there is no line to copy.
  if (extent < 1) return DataTableRangeError();
  // The bounds go in as first and last column, then first and last row: column 2 of a table with 5
  // rows is 2, 2, 1, 5, and row 2 of one with 3 columns is 1, 3, 2, 2.
  Data* line = column ? DataToSubDataNew(tableinput, index, index, 1, tableinput->rows)
                      : DataToSubDataNew(tableinput, 1, tableinput->cols, index, index);
  double number = 0;
  if (aggregate(&number, line) != 0) {
    // The copy belongs to this function, so it must be freed on the failure path.
    DataFree(line);
    return DataCreateError();
  }
  // The copied line is reused to hold the result and passes to the caller, so it must not be freed
  // here.
  return DataSetNumber(line, number);
}

}  // namespace

Data* GeneralNumericColumnCall(const Data* tableinput, const Data* whichcolumn, Aggregate aggregate) {
  return GeneralNumericLineCall(tableinput, whichcolumn, aggregate, true);
}

Data* GeneralNumericRowCall(const Data* tableinput, const Data* whichrow, Aggregate aggregate) {
  return GeneralNumericLineCall(tableinput, whichrow, aggregate, false);
}

Data* Max(const Data* t) { return GeneralNumericTableCall(t, DataMax); }
Data* Min(const Data* t) { return GeneralNumericTableCall(t, DataMin); }
Data* Ave(const Data* t) { return GeneralNumericTableCall(t, DataAve); }
Data* Med(const Data* t) { return GeneralNumericTableCall(t, DataMed); }
Data* ProdTab(const Data* t) { return GeneralNumericTableCall(t, DataProd); }
Data* SumTable(const Data* t) { return GeneralNumericTableCall(t, DataSum); }
Data* SSqr(const Data* t) { return GeneralNumericTableCall(t, DataSumSquares); }

Data* MaxCol(const Data* t, const Data* c) { return GeneralNumericColumnCall(t, c, DataMax); }
Data* MinCol(const Data* t, const Data* c) { return GeneralNumericColumnCall(t, c, DataMin); }
Data* AveCol(const Data* t, const Data* c) { return GeneralNumericColumnCall(t, c, DataAve); }
Data* MedCol(const Data* t, const Data* c) { return GeneralNumericColumnCall(t, c, DataMed); }
Data* ProdCol(const Data* t, const Data* c) { return GeneralNumericColumnCall(t, c, DataProd); }
Data* SumCol(const Data* t, const Data* c) { return GeneralNumericColumnCall(t, c, DataSum); }
Data* SSqrCol(const Data* t, const Data* c) { return GeneralNumericColumnCall(t, c, DataSumSquares); }

Data* MaxRow(const Data* t, const Data* r) { return GeneralNumericRowCall(t, r, DataMax); }
Data* MinRow(const Data* t, const Data* r) { return GeneralNumericRowCall(t, r, DataMin); }
Data* AveRow(const Data* t, const Data* r) { return GeneralNumericRowCall(t, r, DataAve); }
Data* MedRow(const Data* t, const Data* r) { return GeneralNumericRowCall(t, r, DataMed); }
Data* ProdRow(const Data* t, const Data* r) { return GeneralNumericRowCall(t, r, DataProd); }
Data* SumRow(const Data* t, const Data* r) { return GeneralNumericRowCall(t, r, DataSum); }
Data* SSqrRow(const Data* t, const Data* r) { return GeneralNumericRowCall(t, r, DataSumSquares); }
