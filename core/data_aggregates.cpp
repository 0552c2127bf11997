// Numeric aggregates over the cells of a text table, in array order. Cells that are not number
// texts are skipped; the first failing cell stops the scan.
#include <algorithm>
#include <vector>

#include "core/data.h"
#include "core/number_model.h"

namespace {

constexpr int kOk = 0, kOverflow = 1, kTooBig = 2, kNoNumber = 3;

// Calls `step` with each number of the table; stops at the first code other than 0.
template <typename Step>
int ForEachNumber(const Data* data, Step step) {
  bool found = false;
  for (const std::string& cell : data->text) {
    if (!IsLegalNumber(cell)) continue;
    double value;
    if (ParseNumberWithErrorCheck(&value, std::string_view(cell)) != kParseOk) return kTooBig;
    found = true;
    if (int code = step(value)) return code;
  }
  return found ? kOk : kNoNumber;
}

template <typename Better>
int Extreme(double* result, const Data* data, Better better) {
  bool first = true;
  double best = 0;
  int code = ForEachNumber(data, [&](double value) {
    if (first || better(value, best)) best = value;
    first = false;
    return kOk;
  });
  if (code == kOk) *result = best;
  return code;
}

// Folds the numbers into `start` with `step`; the result is stored only on success.
template <typename Step>
int Accumulate(double* result, const Data* data, double start, Step step) {
  double value = start;
  int code = ForEachNumber(data, [&](double number) { return step(value, number); });
  if (code == kOk) *result = value;
  return code;
}

}  // namespace

int DataMax(double* result, const Data* data) {
  return Extreme(result, data, [](double a, double b) { return a > b; });
}

int DataMin(double* result, const Data* data) {
  return Extreme(result, data, [](double a, double b) { return a < b; });
}

int DataSum(double* result, const Data* data) {
  return Accumulate(result, data, 0, [](double& sum, double value) { return AddWithErrorCheck(&sum, sum, value); });
}

int DataAve(double* result, const Data* data) {
  long count = 0;
  int code = Accumulate(result, data, 0, [&](double& sum, double value) {
    ++count;
    return AddWithErrorCheck(&sum, sum, value);
  });
  if (code == kOk) *result /= static_cast<double>(count);
  return code;
}

int DataProd(double* result, const Data* data) {
  return Accumulate(result, data, 1,
                    [](double& product, double value) { return MultiplyWithErrorCheck(&product, product, value); });
}

int DataSumSquares(double* result, const Data* data) {
  return Accumulate(result, data, 0, [](double& sum, double value) {
    double square;
    if (MultiplyWithErrorCheck(&square, value, value)) return kOverflow;
    return AddWithErrorCheck(&sum, sum, square);
  });
}

// Only the element at position n / 2 of the sorted order is needed.
int DataMed(double* result, const Data* data) {
  std::vector<double> values;
  int code = ForEachNumber(data, [&](double value) {
    values.push_back(value);
    return kOk;
  });
  if (code != kOk) return code;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  *result = *middle;
  return kOk;
}
