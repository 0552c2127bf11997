#include "library/numeric_arguments.h"

#include "library/number_model.h"
#include "library/pending_error_constructors.h"

Data* ReadNumberArguments(std::initializer_list<const Data*> args, double* values) {
  for (const Data* arg : args)
    if (DataIsTable(arg)) return DataTableError();
  for (const Data* arg : args)
    if (!IsLegalNumber(arg->first())) return DataNumberError();
  double* value = values;
  for (const Data* arg : args)
    if (ParseNumberWithErrorCheck(value++, arg->first()) == kParseTooBig) return DataNumberTooBigError();
  return nullptr;
}

Data* NumberResult(double value) {
  // Fixed-point text with ten decimals of 1e88 and more would not fit the number text.
  if (!std::isfinite(value) || std::fabs(value) >= 1e88) return DataOverflowError();
  return DataSetNumber(DataCreateText(), value, "NumberResult");
}
