/*
 * Finds one text in another and reports, cuts, replaces, pastes at or chops at the places found,
 * or edits at numbered byte positions instead. Most exported functions only pick a letter mode and
 * flags and pass them to a shared helper. The helpers for found text turn tables away first, then
 * settle empty texts, and only then build a Search, which needs a find text that is not empty.
 * Cuts, replacements and pastes go on to Rewrite, which counts the occurrences, sizes the result
 * and then builds it. The position forms read their numbers before the text and return at once
 * with an error value that comes back.
 */
#include "library/text_search.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/memory.h"
#include "core/mystring.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/number_result.h"
#include "library/table_text.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

enum class Letters { kExact, kIgnoreCase };

// The text and the find text as they are searched: themselves, or upper-cased copies. The
// copies have the same lengths, so an offset found in them applies to the given text.
class Search {
 public:
  // With kExact the views point at the caller's bytes, so both texts must outlive the Search. The
  // find text must not be empty: After would then return the position it was given, and a loop
  // over the occurrences would not end.
  Search(std::string_view text, std::string_view find, Letters letters) {
    if (letters == Letters::kIgnoreCase) {
      text_copy_ = GetUpperString(text);
      find_copy_ = GetUpperString(find);
      text = text_copy_;
      find = find_copy_;
    }
    text_ = text;
    find_ = find;
  }
  // A copied object's views would still point at the upper-cased strings of the one it was copied
  // from.
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // The first occurrence that begins at or after `from`, or npos.
  std::size_t From(std::size_t from) const { return text_.find(find_, from); }
  // The occurrence after the one at `pos`: occurrences never overlap.
  std::size_t After(std::size_t pos) const { return From(pos + find_.size()); }
  std::size_t find_size() const { return find_.size(); }

 private:
  // Both stay empty with kExact; declared here because text_ and find_ may view them.
  std::string text_copy_, find_copy_;
  std::string_view text_, find_;
};

bool AnyTable(std::initializer_list<const Data*> args) {
  return std::any_of(args.begin(), args.end(), [](const Data* arg) { return DataIsTable(arg) != 0; });
}

// A temporary string is moved into the new value; views and named strings pick the overload below.
Data* TextResult(std::string&& text) { return DataSetNoCopy(DataCreateText(), std::move(text)); }
Data* TextResult(std::string_view text) { return DataCreateString(text); }

// The position of the times-th occurrence, from the left or (on reversed copies) the right.
Data* Locate(const Data* inputstruct, const Data* findstruct, int times, Letters letters, bool from_right) {
  if (AnyTable({inputstruct, findstruct})) return DataTableError();
  // Copies, since the search from the right reverses them and the arguments must stay as they are.
  std::string text = inputstruct->first(), find = findstruct->first();
  // Also keeps an empty find text away from the Search.
  if (find.empty()) return NumberResult(0);
  // The reversal has to come before the Search is built, because an exact Search views these very
  // strings.
  if (from_right) {
    std::reverse(text.begin(), text.end());
    std::reverse(find.begin(), find.end());
  }
  Search search(text, find, letters);
  std::size_t pos = search.From(0);
  // The first occurrence is already found, so a count of 1 or less stays on it. The npos test must
  // precede After: adding the find length to npos would wrap round and restart the search near the
  // beginning.
  for (int k = 2; k <= times && pos != npos; ++k) pos = search.After(pos);
  if (pos == npos) return NumberResult(0);
  // Both directions give a position counted from the left. For "ab" in "abcab" the first match
  // from the right is at 0 in the reversed "bacba", so the result is 5 - 0 - 2 + 1 = 4.
  double position =
      from_right ? static_cast<double>(text.size() - pos - find.size() + 1) : static_cast<double>(pos + 1);
  return NumberResult(position);
}

// The count of a LOCATE form with three arguments: whole and at least 1.
Data* ReadTimes(const Data* times, int* count) { return IndexArguments({{times, 0, count}}); }

// Positions a and b of CUT, MIDDLE and REPLACE: numbers within the limit, whole, above 0.
Data* ReadPositions(const Data* inputstruct, const Data* leftstruct, const Data* rightstruct, int* a, int* b) {
  // The table test comes first, so a table as input wins over a bad position. A null return means
  // both numbers were stored.
  if (DataIsTable(inputstruct)) return DataTableError();
  return IndexArguments({{leftstruct, 0, a}, {rightstruct, 0, b}});
}

// kCut and kReplace drop the found text, the paste kinds keep it; kCut alone inserts nothing.
enum class Edit { kCut, kReplace, kPasteBefore, kPasteAfter };

// Rewrites the first or every occurrence (found left to right, inserted text not searched).
// The size is known before the text is built, so a result that cannot be held ends the run
// with the allocator's message instead of growing without bound.
std::string Rewrite(std::string_view text, const Search& search, std::string_view insert, Edit edit, bool every) {
  // This pass must visit the same occurrences as the building pass below, or the size would not
  // fit the result.
  std::uint64_t count = 0;
  for (std::size_t pos = search.From(0); pos != npos; pos = search.After(pos)) {
    ++count;
    if (!every) break;
  }
  bool drops = edit == Edit::kCut || edit == Edit::kReplace;
  // Replacing every "-" of "a-b-c" with three bytes gives 5 + 2 * 3 - 2 * 1 = 9. Occurrences do
  // not overlap, so the bytes subtracted never exceed the text's length.
  std::uint64_t size = text.size() + count * (edit == Edit::kCut ? 0 : insert.size());
  if (drops) size -= count * search.find_size();
  CheckAllocation(static_cast<std::size_t>(size), "Rewrite");

  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  // Everything in `text` before this offset has been dealt with, either written out or dropped.
  std::size_t copied = 0;
  for (std::size_t pos = search.From(0); pos != npos; pos = search.After(pos)) {
    std::size_t end = pos + search.find_size();
    // Taken from the given text, not from the Search, whose copy may be upper-cased.
    out.append(text.substr(copied, pos - copied));
    if (edit == Edit::kPasteBefore) out.append(insert);
    if (!drops) out.append(text.substr(pos, end - pos));
    // Reached by kReplace, where it stands in for the dropped text, and by kPasteAfter, where it
    // follows the kept text.
    if (edit != Edit::kCut && edit != Edit::kPasteBefore) out.append(insert);
    copied = end;
    if (!every) break;
  }
  // The rest after the last occurrence, or the whole text when there was none.
  out.append(text.substr(copied));
  return out;
}

// CUT and CUTALL at occurrences.
Data* CutFound(const Data* inputstruct, const Data* cutstruct, Letters letters, bool every) {
  if (AnyTable({inputstruct, cutstruct})) return DataTableError();
  const std::string& text = inputstruct->first();
  const std::string& find = cutstruct->first();
  // With nothing to search or nothing to find, the text comes back unchanged.
  if (text.empty() || find.empty()) return TextResult(text);
  Search search(text, find, letters);
  return TextResult(Rewrite(text, search, "", Edit::kCut, every));
}

// REPLACE and REPLACEALL at occurrences.
Data* ReplaceFound(const Data* inputstruct, const Data* findstruct, const Data* replacestruct, Letters letters,
                   bool every) {
  if (AnyTable({inputstruct, findstruct, replacestruct})) return DataTableError();
  const std::string& text = inputstruct->first();
  const std::string& find = findstruct->first();
  const std::string& insert = replacestruct->first();
  // An empty find text matches an empty input, so the new text becomes the result; a find text
  // with content leaves the input empty.
  if (text.empty()) return TextResult(find.empty() ? insert : text);
  if (find.empty()) return TextResult(text);
  Search search(text, find, letters);
  return TextResult(Rewrite(text, search, insert, Edit::kReplace, every));
}

// PASTELEFT, PASTERIGHT and their ALL forms.
Data* PasteAtFound(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct, Letters letters,
                   Edit side, bool every) {
  if (AnyTable({inputstruct, matchstruct, pastestruct})) return DataTableError();
  const std::string& text = inputstruct->first();
  const std::string& find = matchstruct->first();
  const std::string& insert = pastestruct->first();
  // Two empty texts count as a match, as in ReplaceFound. This test must stand before the next
  // one, which would return the empty input.
  if (text.empty() && find.empty()) return TextResult(insert);
  if (text.empty() || find.empty() || insert.empty()) return TextResult(text);
  Search search(text, find, letters);
  return TextResult(Rewrite(text, search, insert, side, every));
}

// CHOPLEFT keeps from the first occurrence on, CHOPRIGHT up to its end.
Data* Chop(const Data* inputstruct, const Data* matchstruct, Letters letters, bool keep_right_side) {
  if (AnyTable({inputstruct, matchstruct})) return DataTableError();
  std::string_view text = inputstruct->first();
  const std::string& find = matchstruct->first();
  if (text.empty() || find.empty()) return TextResult(text);
  Search search(text, find, letters);
  std::size_t pos = search.From(0);
  if (pos == npos) return TextResult(text);
  // Both sides keep the match itself: for "=" in "a=b=c" the left chop gives "=b=c" and the right
  // chop "a=".
  return TextResult(keep_right_side ? text.substr(pos) : text.substr(0, pos + find.size()));
}

}  // namespace

// `times` is taken unchecked: a value below 1 acts as 1.
Data* FindStr(const Data* inputstruct, const Data* findstruct, int times) {
  return Locate(inputstruct, findstruct, times, Letters::kExact, false);
}
Data* AFindStr(const Data* inputstruct, const Data* findstruct, int times) {
  return Locate(inputstruct, findstruct, times, Letters::kIgnoreCase, false);
}
Data* FindStrR(const Data* inputstruct, const Data* findstruct, int times) {
  return Locate(inputstruct, findstruct, times, Letters::kExact, true);
}
Data* AFindStrR(const Data* inputstruct, const Data* findstruct, int times) {
  return Locate(inputstruct, findstruct, times, Letters::kIgnoreCase, true);
}

// The count is read before the texts are looked at, so its error comes back even if a text is a
// table. `n` is set only when no error is returned.
Data* FindStr3(const Data* inputstruct, const Data* findstruct, const Data* times) {
  int n;
  if (Data* error = ReadTimes(times, &n)) return error;
  return FindStr(inputstruct, findstruct, n);
}
Data* AFindStr3(const Data* inputstruct, const Data* findstruct, const Data* times) {
  int n;
  if (Data* error = ReadTimes(times, &n)) return error;
  return AFindStr(inputstruct, findstruct, n);
}
Data* FindStrR3(const Data* inputstruct, const Data* findstruct, const Data* times) {
  int n;
  if (Data* error = ReadTimes(times, &n)) return error;
  return FindStrR(inputstruct, findstruct, n);
}
Data* AFindStrR3(const Data* inputstruct, const Data* findstruct, const Data* times) {
  int n;
  if (Data* error = ReadTimes(times, &n)) return error;
  return AFindStrR(inputstruct, findstruct, n);
}

Data* Cut2(const Data* inputstruct, const Data* leftstruct, const Data* rightstruct) {
  int a, b;
  if (Data* error = ReadPositions(inputstruct, leftstruct, rightstruct, &a, &b)) return error;
  std::string_view text = inputstruct->first();
  // Position a is at least 1 here, so first - 1 cannot wrap. Cutting 2 to 4 from "abcdef" joins
  // "a" and "ef"; with b = 99, last becomes 6 and only "a" remains.
  std::size_t first = static_cast<std::size_t>(a), last = std::min(static_cast<std::size_t>(b), text.size());
  // A reversed range, or one that starts beyond the end, leaves the text as it is; an empty text
  // always lands here, since last is then 0.
  if (last < first || first > text.size()) return TextResult(text);
  return TextResult(std::string(text.substr(0, first - 1)).append(text.substr(last)));
}

Data* Mid(const Data* inputstruct, const Data* leftstruct, const Data* rightstruct) {
  int a, b;
  if (Data* error = ReadPositions(inputstruct, leftstruct, rightstruct, &a, &b)) return error;
  std::string_view text = inputstruct->first();
  std::size_t first = static_cast<std::size_t>(a), last = std::min(static_cast<std::size_t>(b), text.size());
  // Where Cut2 and Replace2 return the whole text for such a range, nothing is selected here and
  // the result is empty.
  if (last < first || first > text.size()) return DataCreateText();
  // Both ends belong to the piece: 2 to 4 of "abcdef" is 4 - 2 + 1 = 3 bytes, "bcd".
  return TextResult(text.substr(first - 1, last - first + 1));
}

Data* Replace2(const Data* inputstruct, const Data* leftstruct, const Data* rightstruct, const Data* replacestruct) {
  int a, b;
  if (Data* error = ReadPositions(inputstruct, leftstruct, rightstruct, &a, &b)) return error;
  std::string_view text = inputstruct->first();
  std::size_t first = static_cast<std::size_t>(a), last = std::min(static_cast<std::size_t>(b), text.size());
  if (last < first || first > text.size()) return TextResult(text);
  std::string out(text.substr(0, first - 1));
  // Replacing 2 to 4 of "abcdef" with "X" gives "aXef"; the new text may have any length.
  out.append(replacestruct->first()).append(text.substr(last));
  return TextResult(std::move(out));
}

Data* Paste(const Data* stringstruct, const Data* positionstruct, const Data* pastestruct) {
  if (AnyTable({stringstruct, positionstruct, pastestruct})) return DataTableError();
  double n;
  if (Data* error = NumberArgument(positionstruct, &n)) return error;
  // The sign must be ruled out before the cast to an unsigned size below.
  if (!IsLongTest(n) || n < 0) return DataPosNumberError();
  std::string_view text = stringstruct->first();
  // 0 pastes in front and a position beyond the end appends: "X" into "abc" gives "aXbc" at 1 and
  // "abcX" at 10.
  std::size_t at = std::min(static_cast<std::size_t>(n), text.size());
  std::string out(text.substr(0, at));
  out.append(pastestruct->first()).append(text.substr(at));
  return TextResult(std::move(out));
}

Data* Cut1(const Data* inputstruct, const Data* cutstruct) {
  return CutFound(inputstruct, cutstruct, Letters::kExact, false);
}
Data* ACut1(const Data* inputstruct, const Data* findstruct) {
  return CutFound(inputstruct, findstruct, Letters::kIgnoreCase, false);
}
// Text that a cut brings together is not searched again: cutting "ab" from "aabb" leaves "ab".
Data* CutAll(const Data* inputstruct, const Data* cutstruct) {
  return CutFound(inputstruct, cutstruct, Letters::kExact, true);
}
Data* ACutAll(const Data* inputstruct, const Data* cutstruct) {
  return CutFound(inputstruct, cutstruct, Letters::kIgnoreCase, true);
}

Data* Replace1(const Data* inputstruct, const Data* findstruct, const Data* replacestruct) {
  return ReplaceFound(inputstruct, findstruct, replacestruct, Letters::kExact, false);
}
Data* AReplac1(const Data* inputstruct, const Data* findstruct, const Data* replacestruct) {
  return ReplaceFound(inputstruct, findstruct, replacestruct, Letters::kIgnoreCase, false);
}
// Matches are taken from the left without overlap, so "aa" replaced by "b" turns "aaa" into "ba".
Data* ReplaceA(const Data* inputstruct, const Data* cutstruct, const Data* replacestruct) {
  return ReplaceFound(inputstruct, cutstruct, replacestruct, Letters::kExact, true);
}
Data* AReplacA(const Data* inputstruct, const Data* cutstruct, const Data* replacestruct) {
  return ReplaceFound(inputstruct, cutstruct, replacestruct, Letters::kIgnoreCase, true);
}

// Pasting "x" at "=" in "a=b" gives "ax=b" here and "a=xb" with PastAf.
Data* PastBf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kExact, Edit::kPasteBefore, false);
}
Data* APastBf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kIgnoreCase, Edit::kPasteBefore, false);
}
Data* PastAf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kExact, Edit::kPasteAfter, false);
}
Data* APastAf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kIgnoreCase, Edit::kPasteAfter, false);
}
// With "x" at each "=", "a=b=c" becomes "ax=bx=c".
Data* PastBAll(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kExact, Edit::kPasteBefore, true);
}
Data* APastBAl(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kIgnoreCase, Edit::kPasteBefore, true);
}
Data* PastAAll(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kExact, Edit::kPasteAfter, true);
}
Data* APastAAl(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct) {
  return PasteAtFound(inputstruct, matchstruct, pastestruct, Letters::kIgnoreCase, Edit::kPasteAfter, true);
}

Data* ChopLeft(const Data* inputstruct, const Data* matchstruct) {
  return Chop(inputstruct, matchstruct, Letters::kExact, true);
}
Data* AChopLft(const Data* inputstruct, const Data* matchstruct) {
  return Chop(inputstruct, matchstruct, Letters::kIgnoreCase, true);
}
Data* ChopRght(const Data* inputstruct, const Data* matchstruct) {
  return Chop(inputstruct, matchstruct, Letters::kExact, false);
}
Data* AChpRght(const Data* inputstruct, const Data* matchstruct) {
  return Chop(inputstruct, matchstruct, Letters::kIgnoreCase, false);
}
