#include "library/table_aggregates.h"

#include <algorithm>
#include <vector>

#include "library/error_values.h"
#include "library/number_args.h"
#include "library/number_model.h"
#include "library/table_work.h"

namespace {

// Walks the numeric cells of a table in storage order; `step` sees each number and gives
// 0 to go on or a result code to stop with. A number beyond the limit stops the walk with 2.
template <typename Step>
int WalkNumbers(const Data* data, int* count, Step step) {
  *count = 0;
  if (!DataIsTextTable(data)) return 3;
  std::size_t cells = data->text.size();
  for (std::size_t i = 0; i < cells; ++i) {
    const std::string& text = data->text[i];
    if (!IsLegalNumber(text)) continue;
    double number = 0;
    if (ParseNumberWithErrorCheck(&number, text) == 2) return 2;
    ++*count;
    if (int code = step(number)) return code;
  }
  return *count == 0 ? 3 : 0;
}

// Folds the numbers with a checked operation, starting from `start`.
template <typename Fold>
int Accumulate(double* result, const Data* data, double start, Fold fold) {
  double value = start;
  int count;
  int code = WalkNumbers(data, &count, [&](double number) { return fold(&value, number); });
  if (code == 0) *result = value;
  return code;
}

int Add(double* value, double number) { return AddWithErrorCheck(value, *value, number); }

}  // namespace

int DataMax(double* result, const Data* data) {
  double best = 0;
  int count;
  int code = WalkNumbers(data, &count, [&](double number) {
    if (count == 1 || number > best) best = number;
    return 0;
  });
  if (code == 0) *result = best;
  return code;
}

int DataMin(double* result, const Data* data) {
  double best = 0;
  int count;
  int code = WalkNumbers(data, &count, [&](double number) {
    if (count == 1 || number < best) best = number;
    return 0;
  });
  if (code == 0) *result = best;
  return code;
}

int DataAve(double* result, const Data* data) {
  double sum = 0;
  int count;
  int code = WalkNumbers(data, &count, [&](double number) { return Add(&sum, number); });
  if (code == 0) *result = sum / count;
  return code;
}

int DataMed(double* result, const Data* data) {
  std::vector<double> numbers;
  int count;
  int code = WalkNumbers(data, &count, [&](double number) {
    numbers.push_back(number);
    return 0;
  });
  if (code != 0) return code;
  // The upper middle one for an even count; only the order matters, not a full sort.
  auto middle = numbers.begin() + static_cast<std::ptrdiff_t>(numbers.size() / 2);
  std::nth_element(numbers.begin(), middle, numbers.end());
  *result = *middle;
  return 0;
}

int DataProd(double* result, const Data* data) {
  return Accumulate(result, data, 1.0,
                    [](double* value, double number) { return MultiplyWithErrorCheck(value, *value, number); });
}

int DataSum(double* result, const Data* data) { return Accumulate(result, data, 0.0, Add); }

int DataSumSquares(double* result, const Data* data) {
  return Accumulate(result, data, 0.0, [](double* value, double number) {
    double square = 0;
    if (MultiplyWithErrorCheck(&square, number, number)) return 1;
    return Add(value, square);
  });
}

Data* GeneralNumericTableCall(const Data* tableinput, Aggregate aggregate) {
  double number = 0;
  if (aggregate(&number, tableinput) != 0) return DataCreateError("GeneralNumericTableCall");
  return DataSetNumber(DataCreateText(), number, "GeneralNumericTableCall");
}

namespace {

// The column (or row) call: the index is tested against the table's own extent.
Data* GeneralNumericLineCall(const Data* tableinput, const Data* which, Aggregate aggregate, bool column) {
  if (!DataIsTextTable(tableinput)) return DataTableError();
  int index = 0;
  int extent = column ? tableinput->cols : tableinput->rows;
  if (Data* error = IndexArguments({{which, extent, &index}})) return error;
  if (extent < 1) return DataTableRangeError();
  Data* line = column ? DataToSubDataNew(tableinput, index, index, 1, tableinput->rows)
                      : DataToSubDataNew(tableinput, 1, tableinput->cols, index, index);
  double number = 0;
  if (aggregate(&number, line) != 0) {
    DataFree(line, "GeneralNumericLineCall");
    return DataCreateError("GeneralNumericLineCall");
  }
  return DataSetNumber(line, number, "GeneralNumericLineCall");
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
