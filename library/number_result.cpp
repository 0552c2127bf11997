#include "library/number_result.h"

#include "library/error_values.h"

Data* NumberResult(double value) {
  // Fixed-point text with ten decimals of 1e88 and more would not fit the number text.
  if (!std::isfinite(value) || std::fabs(value) >= 1e88) return DataOverflowError();
  return DataCreateNumber(value);
}
