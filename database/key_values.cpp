/*
 * Turns stored field text into the values an index sorts by, and sets the entry sizes that hold
 * them. The number readers take the longest usable prefix and the date reader wants the whole
 * text, but all answer 0 for text they cannot read. Only dollar amounts can be refused, and they
 * are read through the decimal reader.
 */
#include "database/key_values.h"

#include <charconv>
#include <limits>

#include "core/mystring.h"

const char kDollarTooLarge[] = "Error: Dollar value too large (+- 20,000,000 max)";

// The smallest m not below flen for which m + 1 is a multiple of 4. The extra byte leaves room for
// a terminating zero: 8 gives 11, so 12 bytes, and 3 stays 3.
int pad_len(int flen) {
  int m = flen;
  while ((m + 1) % 4 != 0) ++m;
  return m;
}

int IndexEntrySize(unsigned char type, int width) {
  switch (type) {
    case 1: return pad_len(width) + 5;
    case 3: return 16;
    default: return 8;
  }
}

double ReadDecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // Digits on either side of the point count, so ".5" is a number while "-" and "." give 0.
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    // An exponent is taken only with a digit in it: "7e" reads as 7.
    if (e < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[e]))) {
      while (e < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[e]))) ++e;
      i = e;
    }
  }
  // from_chars accepts no leading plus sign.
  std::size_t from = start + (text[start] == '+' ? 1 : 0);
  double value = 0;
  auto r = std::from_chars(text.data() + from, text.data() + i, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone: overflow means infinity, underflow zero.
    bool negative = text[from] == '-';
    std::size_t epos = text.substr(from, i - from).find_first_of("eE");
    // The sign of the exponent tells the two apart: 1e-400 becomes 0 and 1e400 infinity.
    bool tiny = epos != std::string_view::npos && text[from + epos + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  } else if (r.ec != std::errc()) {
    return 0;
  }
  return value;
}

std::int32_t IntegerKey(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // The negative limit is one larger, so that -2147483648 can be reached.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  while (i < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i++] - '0');
    // Clamping at each digit keeps the 64-bit value from overflowing however long the text is;
    // 99999999999 ends as 2147483647.
    if (value > limit) value = limit;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

bool DollarCents(std::string_view text, std::int32_t* cents) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '$') ++i;
  double product = ReadDecimalPrefix(text.substr(i)) * 100;
  // The limit in cents fits 32 bits, and infinity from the decimal reader fails here too. *cents
  // is left untouched on refusal.
  if (!(product <= 2000000000.2 && product >= -2000000000.2)) return false;
  // The conversion below truncates, so the nudge makes up for binary fractions: 0.29 * 100 is
  // slightly under 29 and would give 28. It does not round: 1.235 gives 123.
  product += product >= 0 ? 0.1 : -0.1;
  *cents = static_cast<std::int32_t>(product);
  return true;
}

std::string TextKey(std::string_view stored) {
  std::string key(stored);
  for (char& c : key) c = AsciiUpper(c);
  return key;
}

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Reads one or two digits at text[i]; false when there is none.
bool OneOrTwo(const std::string& t, std::size_t& i, int* value) {
  if (i >= t.size() || !Digit(t[i])) return false;
  *value = t[i++] - '0';
  // A third digit is left unread, and the caller's separator test then refuses it.
  if (i < t.size() && Digit(t[i])) *value = *value * 10 + (t[i++] - '0');
  return true;
}

}  // namespace

// Packs a date, a time or both into minutes from 1/1/1900, on a grid where every month has 31
// days. Values order correctly but their differences are not elapsed time. "3/15/2004 2:30 PM"
// gives 30 + 840 + 20160 + 89280 + 55710720 = 55821030. Unreadable text gives 0, the same as
// 1/1/1900 at midnight.
std::int32_t DateToLong(std::string_view instr) {
  std::size_t b = 0, e = instr.size();
  while (b < e && instr[b] == ' ') ++b;
  while (e > b && instr[e - 1] == ' ') --e;
  const std::string t(instr.substr(b, e - b));
  if (t.empty() || !Digit(t[0])) return 0;
  int month = 1, day = 1, year = 1900, hour = 0, minute = 0;
  std::size_t i = 0;
  // A colon after one or two digits means no date; the defaults then leave just the minutes since
  // midnight, 870 for "2:30 PM".
  bool time_alone = (t.size() > 1 && t[1] == ':') || (t.size() > 2 && Digit(t[1]) && t[2] == ':');
  if (!time_alone) {
    if (!OneOrTwo(t, i, &month) || i >= t.size() || t[i] != '/') return 0;
    ++i;
    if (!OneOrTwo(t, i, &day) || i >= t.size() || t[i] != '/') return 0;
    ++i;
    std::size_t ys = i;
    while (i < t.size() && Digit(t[i])) ++i;
    std::size_t ylen = i - ys;
    if (ylen != 2 && ylen != 4) return 0;
    year = std::stoi(t.substr(ys, ylen));
    // Two-digit years 00 to 19 fall in 2000 to 2019, and 20 to 99 in 1920 to 1999.
    if (year < 20) year += 2000;
    else if (year < 100) year += 1900;
    if (year < 1900 || year > 2100) return 0;
    if (i == t.size()) goto compute;
    if (t[i] != ' ') return 0;
    ++i;
  }
  if (!OneOrTwo(t, i, &hour) || i >= t.size() || t[i] != ':') return 0;
  ++i;
  if (i + 2 > t.size() || !Digit(t[i]) || !Digit(t[i + 1])) return 0;
  minute = (t[i] - '0') * 10 + (t[i + 1] - '0');
  i += 2;
  if (i < t.size() && t[i] == ':') {
    // Seconds must be two digits but do not enter the value.
    if (i + 3 > t.size() || !Digit(t[i + 1]) || !Digit(t[i + 2])) return 0;
    i += 3;
  }
  if (i < t.size()) {
    if (t[i] != ' ') return 0;
    std::string ampm = t.substr(i + 1);
    for (char& c : ampm) c = AsciiUpper(c);
    if (ampm == "AM") {
      if (hour == 12) hour = 0;
    } else if (ampm == "PM") {
      // 12 PM stays 12. An hour such as 13 PM becomes 25 and is refused by the range test below.
      if (hour != 12) hour += 12;
    } else {
      return 0;
    }
  }
compute:
  if (month > 12 || day > 31 || hour > 23 || minute > 59) return 0;
  return minute + 60 * hour + 1440 * (day - 1) + 44640 * (month - 1) + 535680 * (year - 1900);
}
