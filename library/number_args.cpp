/*
 * Reads numeric arguments for the built-ins and decides which error wins when several apply. The
 * readers return null on success and store the numbers through the caller's pointers, so a caller
 * must test the result before using them. CountArgument builds on NumberArgument and narrows to a
 * non-negative int. IndexArguments ranks the failures of several indices by check, not by argument
 * position.
 */
#include "library/number_args.h"

#include <algorithm>
#include <cstdint>

#include "core/data.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/table_text.h"

Data* NumberArgument(const Data* arg, double* value) {
  if (DataIsTable(arg)) return DataTableError();
  int code = DataReadNumber(arg, value);
  if (code < 0) return DataNumberError();
  if (code == kParseTooBig) return DataNumberTooBigError();
  return nullptr;
}

Data* NumberArguments(const Data* arg1, const Data* arg2, double* value1, double* value2) {
  if (DataIsTable(arg1) || DataIsTable(arg2)) return DataTableError();
  int code1 = DataReadNumber(arg1, value1);
  int code2 = DataReadNumber(arg2, value2);
  // Both codes are gathered first, so a non-number in the second argument outranks a too big
  // number in the first.
  if (code1 < 0 || code2 < 0) return DataNumberError();
  if (code1 == kParseTooBig || code2 == kParseTooBig) return DataNumberTooBigError();
  return nullptr;
}

Data* CountArgument(const Data* arg, int* count) {
  double value = 0;
  if (Data* error = NumberArgument(arg, &value)) return error;
  if (!IsLongTest(value) || value < 0) return DataZeroOrPosIntegerError();
  *count = static_cast<int32_t>(value);
  return nullptr;
}

namespace {

// The checks of an index, in the order they are made.
enum class IndexCheck { kTable, kNumber, kTooBig, kWhole, kBelowOne, kLimit, kPassed };

IndexCheck FirstFailedCheck(const IndexArg& index) {
  if (DataIsTable(index.arg)) return IndexCheck::kTable;
  double value = 0;
  int code = DataReadNumber(index.arg, &value);
  if (code < 0) return IndexCheck::kNumber;
  if (code == kParseTooBig) return IndexCheck::kTooBig;
  if (!IsLongTest(value)) return IndexCheck::kWhole;
  if (value < 1) return IndexCheck::kBelowOne;
  *index.value = static_cast<int32_t>(value);
  // The index is stored before this test, so the caller's variable may already hold it when the
  // limit error is returned.
  if (index.limit > 0 && *index.value > index.limit) return IndexCheck::kLimit;
  return IndexCheck::kPassed;
}

}  // namespace

Data* IndexArguments(std::initializer_list<IndexArg> indices) {
  // Each check on all indices before the next: the earliest check any index fails decides.
  IndexCheck failed = IndexCheck::kPassed;
  // std::min compares enumerators by declaration order, so that order must stay the order of the
  // checks, with kPassed last. If the first index is 0 and the second is a table, kTable is
  // smaller than kBelowOne and the table error is returned.
  for (const IndexArg& index : indices) failed = std::min(failed, FirstFailedCheck(index));
  switch (failed) {
    case IndexCheck::kTable: return DataTableError();
    case IndexCheck::kNumber: return DataNumberError();
    case IndexCheck::kTooBig: return DataNumberTooBigError();
    case IndexCheck::kWhole:
    case IndexCheck::kBelowOne: return DataPosIntegerError();
    case IndexCheck::kLimit: return DataTableIndexError();
    case IndexCheck::kPassed: break;
  }
  return nullptr;
}
