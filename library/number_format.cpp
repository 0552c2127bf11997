/*
 * Writes a number in one of the FORMAT styles. Format3 validates its arguments, rounds the digits
 * as text and then adds the style's marks; Format2 supplies a default number of decimals and
 * delegates to it, except for NORMAL, which it answers unrounded. PutCommas works on the finished
 * text, so rounding has to come first.
 */
#include "library/number_format.h"

#include <algorithm>
#include <optional>

#include "core/mystring.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_result.h"
#include "library/operators.h"
#include "library/rounding.h"
#include "library/table_text.h"

Data* Format3(const Data* textstring, const Data* typestring, const Data* decimalplaces) {
  if (DataIsTable(textstring) || DataIsTable(typestring) || DataIsTable(decimalplaces)) return DataTableError();
  if (!IsLegalNumber(decimalplaces->first()) || !IsLegalNumber(textstring->first())) return DataNumberError();
  double decimals, number;
  if (ParseNumberWithErrorCheck(&decimals, decimalplaces->first()) == kParseTooBig) return DataNumberTooBigError();
  if (!IsLongTest(decimals) || decimals < 0) return DataZeroOrPosIntegerError();
  if (ParseNumberWithErrorCheck(&number, textstring->first()) == kParseTooBig) return DataNumberTooBigError();
  // Beyond the sizes of the rounding's texts the answer is "ERROR", never a padded giant.
  if (decimals > kRoundSigMaxDecimals) return DataZeroOrPosIntegerError();
  int places = static_cast<int>(decimals);

  const std::string& style = typestring->first();
  std::optional<std::string> text;
  if (EqualsIgnoreCase(style, "PERCENT")) {
    Data* hundred = DataCreateString("100");
    // 0.25 becomes 25 before rounding, so the decimals count digits of the percentage, giving 25%
    // with 0 places.
    Data* product = Mult(textstring, hundred);
    DataFree(hundred);
    // The outcome is remembered because product is freed before it is acted on. Both operands
    // already passed the number checks, so a refusal is reported as an overflow.
    bool refused = DataIsError(product);
    if (!refused) text = RoundNumberText(product->first(), places);
    DataFree(product);
    if (refused) return DataOverflowError();
    if (text) text->push_back('%');
  } else if (EqualsIgnoreCase(style, "NORMAL")) {
    text = RoundNumberText(textstring->first(), places);
  } else if (EqualsIgnoreCase(style, "COMMA") || EqualsIgnoreCase(style, "LEDGER")) {
    text = RoundNumberText(textstring->first(), places);
    if (text) *text = PutCommas(*text);
    // The minus is replaced by brackets after the commas are set: -1234.50 becomes -1,234.50 and
    // then (1,234.50).
    if (text && EqualsIgnoreCase(style, "LEDGER") && !text->empty() && (*text)[0] == '-')
      *text = "(" + text->substr(1) + ")";
  } else {
    return DataUnknownFormatError();
  }
  if (!text) return DataOverflowError();
  return DataSetNoCopy(DataCreateText(), std::move(*text));
}

Data* Format2(const Data* textstring, const Data* typestring) {
  if (DataIsTable(textstring) || DataIsTable(typestring)) return DataTableError();
  if (!IsLegalNumber(textstring->first())) return DataNumberError();
  const std::string& style = typestring->first();
  if (EqualsIgnoreCase(style, "NORMAL")) {
    // No rounding: the number as the number text writes it.
    double number;
    if (ParseNumberWithErrorCheck(&number, textstring->first()) == kParseTooBig) return DataNumberTooBigError();
    return NumberResult(number);
  }
  // An unknown style also gets 2 here and is refused inside Format3.
  Data* decimals = DataCreateString(EqualsIgnoreCase(style, "PERCENT") ? "0" : "2");
  Data* result = Format3(textstring, typestring, decimals);
  DataFree(decimals);
  return result;
}

std::string PutCommas(std::string_view text) {
  // Reversing the text lets groups of three be counted from the units. -1234.5 is read as 5.4321-,
  // gathered as 5.432,1- and turned back into -1,234.5.
  std::string reversed(text.rbegin(), text.rend());
  std::string out;
  out.reserve(reversed.size() + reversed.size() / 3);
  std::size_t i = 0;
  std::size_t point = reversed.find('.');
  if (point != std::string::npos) {
    out.append(reversed, 0, point + 1);  // the decimals and the point
    i = point + 1;
  }
  int counter = 0;
  for (; i < reversed.size(); ++i) {
    // The comma waits for a further digit, so -123 does not become -,123.
    if (counter == 3 && IsAsciiDigit(static_cast<unsigned char>(reversed[i]))) {
      out.push_back(',');
      counter = 0;
    }
    out.push_back(reversed[i]);
    ++counter;
  }
  std::reverse(out.begin(), out.end());
  return out;
}
