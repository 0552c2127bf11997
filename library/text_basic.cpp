/*
 * Implements the simple text functions as small byte-wise transformations wrapped in shared
 * argument handling. MapText and WithCount reject tables, pass a view of the first cell to a
 * lambda and wrap the string it returns in a new value; CountResult does the like for the two
 * counting functions. The lambdas return strings of their own, so no result refers back to its
 * input.
 */
#include "library/text_basic.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_text.h"

namespace {

// The cast keeps bytes above 127 from turning negative where char is signed.
bool IsBlankByte(char c) { return IsAsciiSpace(static_cast<unsigned char>(c)); }

Data* TextResult(std::string&& text) { return DataSetNoCopy(DataCreateText(), std::move(text)); }

// A text built-in of one argument: `change` maps the text to the result.
template <typename Change>
Data* MapText(const Data* input, Change change) {
  if (DataIsTable(input)) return DataTableError();
  return TextResult(change(std::string_view(input->first())));
}

// A text built-in with a count: `take` maps the text and the checked count to the result.
template <typename Take>
Data* WithCount(const Data* inputstruct, const Data* numberstruct, Take take) {
  // Tables are rejected before the count is read, so a table argument gives the table error even
  // when the count is bad too.
  if (DataIsTable(inputstruct) || DataIsTable(numberstruct)) return DataTableError();
  int count = 0;
  if (Data* error = CountArgument(numberstruct, &count)) return error;
  return TextResult(take(std::string_view(inputstruct->first()), static_cast<std::size_t>(count)));
}

long CountOccurrences(std::string_view text, std::string_view find) {
  // The test for an empty search text is needed: it would match at every position and the loop
  // below would never advance.
  if (text.empty() || find.empty()) return 0;
  long count = 0;
  // The next search starts after the whole match, so "aa" is found twice in "aaaa", not three
  // times.
  for (std::size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, at + find.size())) ++count;
  return count;
}

Data* CountResult(const Data* inputstruct, const Data* matchstruct, bool ignore_case) {
  if (DataIsTable(inputstruct) || DataIsTable(matchstruct)) return DataTableError();
  // Upper-casing both texts makes the comparison ignore case. The temporary strings live until the
  // call returns, so the views into them stay valid while counting.
  long count = ignore_case
                   ? CountOccurrences(GetUpperString(inputstruct->first()), GetUpperString(matchstruct->first()))
                   : CountOccurrences(inputstruct->first(), matchstruct->first());
  return DataCreateNumber(static_cast<double>(count));
}

}  // namespace

Data* Length(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  // Counts bytes, so a letter that takes two bytes in UTF-8 adds 2.
  return DataCreateNumber(static_cast<double>(input1->first().size()));
}

Data* Reverse(const Data* input1) {
  return MapText(input1, [](std::string_view s) { return std::string(s.rbegin(), s.rend()); });
}

Data* Lower(const Data* input1) {
  return MapText(input1, [](std::string_view s) { return GetLowerString(s); });
}

Data* Upper(const Data* input1) {
  return MapText(input1, [](std::string_view s) { return GetUpperString(s); });
}

Data* RepText(const Data* inputstruct, const Data* numberstruct) {
  return WithCount(inputstruct, numberstruct, [](std::string_view s, std::size_t n) {
    // In 64 bits, so that a huge request meets the allocation bound instead of wrapping.
    std::uint64_t bytes = 0;
    // Computes the result size before anything is reserved: "ab" three times needs 6 bytes. When
    // the product overflows, bytes holds just the wrapped remainder, so a fixed huge size is
    // reported instead.
    bool wraps = __builtin_mul_overflow(static_cast<std::uint64_t>(s.size()), static_cast<std::uint64_t>(n), &bytes);
    if (wraps || bytes > AllocationBound()) AllocationFailed(wraps ? LONG_MAX - 1 : bytes, "RepText");
    std::string out;
    out.reserve(static_cast<std::size_t>(bytes));
    // The test for an empty text ends the loop at once instead of going round n times to add
    // nothing.
    for (std::size_t i = 0; i < n && !s.empty(); ++i) out += s;
    return out;
  });
}

Data* Left(const Data* inputstruct, const Data* numberstruct) {
  // substr cuts the count to what is there, so a count beyond the length gives the whole text.
  return WithCount(inputstruct, numberstruct,
                   [](std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); });
}

Data* Right(const Data* inputstruct, const Data* numberstruct) {
  return WithCount(inputstruct, numberstruct, [](std::string_view s, std::size_t n) {
    // The count is capped first because the subtraction is unsigned and would wrap. For "abc", a
    // count of 2 starts at 1 and gives "bc"; a count of 5 starts at 0 and gives the whole text.
    return std::string(s.substr(s.size() - std::min(n, s.size())));
  });
}

Data* TrimLeft(const Data* inputstruct) {
  return MapText(inputstruct, [](std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size() && IsBlankByte(s[begin])) ++begin;
    // For a text of blanks alone, begin equals the size, which substr accepts and answers with an
    // empty text.
    return std::string(s.substr(begin));
  });
}

Data* TrimRght(const Data* inputstruct) {
  return MapText(inputstruct, [](std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && IsBlankByte(s[end - 1])) --end;
    return std::string(s.substr(0, end));
  });
}

Data* Trim(const Data* inputstruct) {
  return MapText(inputstruct, [](std::string_view s) {
    std::string out;
    bool in_blanks = false;
    for (char c : s) {
      if (IsBlankByte(c)) {
        in_blanks = true;
        continue;
      }
      // A space is written just when a further non-blank byte follows, so trailing blanks leave
      // nothing, and the test of out drops leading ones. "  a   b " becomes "a b".
      if (in_blanks && !out.empty()) out += ' ';
      in_blanks = false;
      out += c;
    }
    return out;
  });
}

Data* Proper(const Data* inputstruct) {
  return MapText(inputstruct, [](std::string_view s) {
    // Lowering everything first means capitals inside a word do not survive: "hELLO wORLD" becomes
    // "Hello World".
    std::string out = GetLowerString(s);
    if (out.empty()) return out;
    out[0] = AsciiUpper(out[0]);
    // Stopping one byte early keeps out[i + 1] inside the text when the last byte is a blank.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
      if (IsBlankByte(out[i])) out[i + 1] = AsciiUpper(out[i + 1]);
    return out;
  });
}

Data* Clean(const Data* inputstruct) {
  return MapText(inputstruct, [](std::string_view s) {
    std::string out;
    for (char c : s) {
      unsigned char byte = static_cast<unsigned char>(c);
      // Tabs and line breaks are dropped, not replaced by spaces, so words parted by them run
      // together. Each byte of a non-ASCII UTF-8 letter is above 126 and goes too.
      if (byte >= 32 && byte <= 126) out += c;
    }
    return out;
  });
}

Data* Matches(const Data* inputstruct, const Data* matchstruct) { return CountResult(inputstruct, matchstruct, false); }
Data* AMatches(const Data* inputstruct, const Data* matchstruct) { return CountResult(inputstruct, matchstruct, true); }
