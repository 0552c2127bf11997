#include "library/rounding.h"

#include <cmath>

#include "core/mystring.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/number_result.h"

namespace {

// Parity of a whole value by its floating remainder: 0 even, 1 or -1 odd.
bool IsOddWhole(double n) { return std::fmod(n, 2) != 0; }

enum class Parity { kEven, kOdd };
enum class Direction { kNearest, kDown, kUp };

// One of the six even/odd roundings. Every "+ 1" and "- 1" of a path is a limited step
// except the final corrections of the nearest forms, which cannot leave the range.
Data* RoundToParity(const Data* inputnumber, Parity parity, Direction direction) {
  double x;
  if (Data* error = NumberArgument(inputnumber, &x)) return error;
  double m = std::fmod(x, 2);
  bool want_odd = parity == Parity::kOdd;
  double r;
  if (m == 0 || m == 1 || m == -1) {
    // A whole x: kept when it has the wanted parity, else one step away.
    bool x_odd = m != 0;
    if (x_odd == want_odd) return NumberResult(x);
    int step = direction == Direction::kDown ? -1 : 1;
    if (AddWithErrorCheck(&r, x, step)) return DataOverflowError();
    return NumberResult(r);
  }
  // A fraction: truncate a value one step out (or x itself), then correct the parity.
  bool positive = x > 0;
  double reached = x;
  bool step_out = direction == Direction::kNearest || (direction == Direction::kUp) == positive;
  if (step_out && AddWithErrorCheck(&reached, x, positive ? 1 : -1)) return DataOverflowError();
  double n = std::trunc(reached);
  if (IsOddWhole(n) == want_odd) return NumberResult(n);
  double correction;
  switch (direction) {
    case Direction::kNearest: return NumberResult(positive ? n - 1 : n + 1);
    case Direction::kDown: correction = -1; break;
    default: correction = 1; break;
  }
  if (AddWithErrorCheck(&r, n, correction)) return DataOverflowError();
  return NumberResult(r);
}

// Adds one to a run of decimal digits in place; true when the carry runs out of the first.
bool IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The integer part with its magnitude raised by one, written afresh without leading zeros.
std::string RaiseMagnitude(std::string_view integer_part) {
  bool minus = !integer_part.empty() && integer_part[0] == '-';
  std::string digits(integer_part.substr(minus ? 1 : 0));
  if (IncrementDigits(digits)) digits.insert(digits.begin(), '1');
  std::size_t first = digits.find_first_not_of('0');
  digits.erase(0, first == std::string::npos ? digits.size() - 1 : first);
  return minus ? "-" + digits : digits;
}

bool AllZeros(std::string_view digits) { return digits.find_first_not_of('0') == std::string_view::npos; }

bool IsBlank(char c) { return IsAsciiSpace(static_cast<unsigned char>(c)); }

}  // namespace

Data* Round(const Data* inputnumber) {
  double x, r;
  if (Data* error = NumberArgument(inputnumber, &x)) return error;
  if (AddWithErrorCheck(&r, x, 0.5)) return DataOverflowError();
  return NumberResult(std::floor(r));
}

Data* RoundDwn(const Data* inputnumber) {
  double x;
  if (Data* error = NumberArgument(inputnumber, &x)) return error;
  return NumberResult(std::floor(x));
}

Data* RoundUp(const Data* inputnumber) {
  double x, r;
  if (Data* error = NumberArgument(inputnumber, &x)) return error;
  if (IsWhole(x)) return NumberResult(x);
  if (AddWithErrorCheck(&r, x, 1)) return DataOverflowError();
  return NumberResult(std::floor(r));
}

Data* REven(const Data* inputnumber) { return RoundToParity(inputnumber, Parity::kEven, Direction::kNearest); }
Data* RDwnEven(const Data* inputnumber) { return RoundToParity(inputnumber, Parity::kEven, Direction::kDown); }
Data* RUpEven(const Data* inputnumber) { return RoundToParity(inputnumber, Parity::kEven, Direction::kUp); }
Data* ROdd(const Data* inputnumber) { return RoundToParity(inputnumber, Parity::kOdd, Direction::kNearest); }
Data* RUpOdd(const Data* inputnumber) { return RoundToParity(inputnumber, Parity::kOdd, Direction::kUp); }
Data* RDwnOdd(const Data* inputnumber) { return RoundToParity(inputnumber, Parity::kOdd, Direction::kDown); }

std::optional<std::string> RoundNumberText(std::string_view number, int decimals) {
  if (decimals > kRoundSigMaxDecimals) return std::nullopt;
  std::size_t begin = 0, end = number.size();
  while (end > begin && IsBlank(number[end - 1])) --end;
  while (begin < end && IsBlank(number[begin])) ++begin;
  std::string_view text = number.substr(begin, end - begin);
  std::size_t point = text.find('.');
  std::string integer_part(text.substr(0, point));
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (integer_part.empty() || integer_part == "-") integer_part += '0';
  if (integer_part.size() > kRoundSigMaxIntegerPart) return std::nullopt;

  std::size_t kept_count = static_cast<std::size_t>(decimals);
  std::string kept(fraction.substr(0, kept_count));
  kept.resize(kept_count, '0');
  bool round_up = fraction.size() > kept_count && fraction[kept_count] >= '5';
  if (round_up && IncrementDigits(kept)) integer_part = RaiseMagnitude(integer_part);
  // The magnitude was rounded; a result of zero shows no '-'.
  std::string_view magnitude = std::string_view(integer_part).substr(integer_part[0] == '-' ? 1 : 0);
  if (integer_part[0] == '-' && AllZeros(magnitude) && AllZeros(kept)) integer_part.erase(0, 1);

  std::string result = decimals == 0 ? integer_part : integer_part + "." + kept;
  if (result.size() > kRoundSigMaxResult) return std::nullopt;
  return result;
}

Data* RoundSig(const Data* inputnumber, const Data* signumber) {
  double v[2];
  if (Data* error = NumberArguments(inputnumber, signumber, &v[0], &v[1])) return error;
  if (!IsLongTest(v[1]) || v[1] < 0) return DataPosIntegerError();
  // Beyond the sizes of its texts ROUNDSIG answers "ERROR" rather than pad without end.
  if (v[1] > kRoundSigMaxDecimals) return DataPosIntegerError();
  std::optional<std::string> text = RoundNumberText(inputnumber->first(), static_cast<int>(v[1]));
  if (!text) return DataOverflowError();
  return DataSetNoCopy(DataCreateText(), std::move(*text));
}
