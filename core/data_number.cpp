/*
 * Saves parsing the same text twice: DataReadOtherNumber answers from the memo kept in the Data
 * while the first cell still holds the remembered text, and otherwise parses it and refreshes the
 * memo.
 */
#include <algorithm>
#include <string>

#include "core/data.h"
#include "core/number_model.h"

bool NumberMemo::Holds(const std::string& cell) const {
  // kNone is longer than any kept text, so an unkept memo never holds.
  return cell.size() <= kLength && length == cell.size() && std::equal(cell.begin(), cell.end(), text.begin());
}

void NumberMemo::Keep(const std::string& cell, int answer, double number) {
  std::copy(cell.begin(), cell.end(), text.begin());
  length = static_cast<unsigned char>(cell.size());
  code = static_cast<signed char>(answer);
  value = number;
}

int DataReadOtherNumber(const Data* data, double* value) {
  const std::string& text = data->first();
  NumberMemo& memo = data->number;
  if (memo.Holds(text)) {
    // A remembered failure returns its code and leaves *value as it was.
    if (memo.code == kParseOk) *value = memo.value;
    return memo.code;
  }
  int code = ReadOtherNumberText(text, value);
  if (text.size() <= NumberMemo::kLength) memo.Keep(text, code, code == kParseOk ? *value : 0);
  return code;
}
