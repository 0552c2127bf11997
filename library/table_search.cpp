/*
 * Finds the rows or columns of a table whose cell at a given index passes a comparator, and
 * returns them as a new table. The built-ins made by the macro call a General... function, which
 * fixes the direction and calls OrdinarySearch, InSearch or NumberSearch. These check the
 * arguments, answer at once when the index lies beyond the table, and otherwise reach Search
 * through SearchSingle or SearchMult. Search gathers the numbers of the matching lines and Collect
 * copies those lines. The flag `rows` goes along the whole way: true means that the lines are rows
 * and the index names a column.
 */
#include "library/table_search.h"

#include <algorithm>
#include <vector>

#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_text.h"
#include "library/table_work.h"

namespace {

// One search walks the lines of a table: its rows (column searches) or its columns (row
// searches), testing each line's cell at `key` (0-based).
struct Lines {
  const Data* data;
  bool rows;
  int key;
  int Count() const { return rows ? data->rows : data->cols; }
  // cell() takes the column first, so the two directions swap key and line.
  const std::string& Cell(int line) const { return rows ? data->cell(key, line) : data->cell(line, key); }
  // A line is empty when every cell of it is.
  bool Empty(int line) const {
    // The length of one line, so the opposite extent to the one Count() returns.
    int width = rows ? data->cols : data->rows;
    for (int k = 0; k < width; ++k)
      if (!(rows ? data->cell(k, line) : data->cell(line, k)).empty()) return false;
    return true;
  }
};

// The matching lines as a new table, in table order. Lines are appended to a result that starts
// as empty text; an empty result and one empty line of a one-cell-wide table are the same value,
// so such a line is replaced by the next match.
Data* Collect(const Lines& lines, const std::vector<int>& matches) {
  std::size_t first = 0;
  int width = lines.rows ? lines.data->cols : lines.data->rows;
  if (width == 1)
    while (first + 1 < matches.size() && lines.Empty(matches[first])) ++first;
  Data* result = DataCreateText();
  // True only when there were no matches, as the loop above cannot move first past the last one.
  if (first >= matches.size()) return result;
  int count = static_cast<int>(matches.size() - first);
  if (lines.rows) DataSetRowsAndColsText(result, width, count);
  else DataSetRowsAndColsText(result, count, width);
  for (int m = 0; m < count; ++m) {
    int line = matches[first + static_cast<std::size_t>(m)];
    for (int k = 0; k < width; ++k) {
      // Storage runs row by row. In a row search match m fills row m, which is width cells long.
      // In a column search match m becomes column m of a result count wide: with 2 matches, cell k
      // = 2 of match m = 1 goes to index 2 * 2 + 1 = 5.
      if (lines.rows) result->text[static_cast<std::size_t>(m) * width + k] = lines.data->cell(k, line);
      else result->text[static_cast<std::size_t>(k) * count + m] = lines.data->cell(line, k);
    }
  }
  return result;
}

// Gathers line numbers before any cell is copied, because Collect has to know the final count to
// size its result.
template <typename Test>
Data* Search(const Lines& lines, Test test) {
  std::vector<int> matches;
  for (int line = 0, n = lines.Count(); line < n; ++line)
    if (test(lines.Cell(line))) matches.push_back(line);
  return Collect(lines, matches);
}

// Turns the 1-based key into the 0-based one of Lines. `in` swaps the comparator's arguments: the
// usual search asks comp(cell, search), the other comp(search, cell), which matters for a
// comparator that is not symmetric.
Data* SearchSingle(const Data* data, bool rows, int key, const std::string& search, Comparator comp, bool in) {
  return Search(Lines{data, rows, key - 1},
                [&](const std::string& cell) { return in ? comp(search, cell) : comp(cell, search); });
}

// Tests a cell against the values in the first column of searchtable; its other columns are not
// read. With kSearchAny one value that holds is enough, with another specifier all of them must
// hold.
Data* SearchMult(const Data* data, bool rows, int key, const Data* searchtable, Comparator comp, int specifier) {
  // Pointers to the search table's own cells, so that table has to stay unchanged until Search
  // returns.
  std::vector<const std::string*> values;
  for (int r = 0; r < searchtable->rows; ++r) values.push_back(&searchtable->cell(0, r));
  return Search(Lines{data, rows, key - 1}, [&](const std::string& cell) {
    auto holds = [&](const std::string* value) { return comp(cell, *value) != 0; };
    return specifier == kSearchAny ? std::any_of(values.begin(), values.end(), holds)
                                   : std::all_of(values.begin(), values.end(), holds);
  });
}

// Checks the index of a column (row) search; beyond the table's extent a single test of
// comp(first, second) decides between the whole table and empty text.
struct Target {
  Data* answer = nullptr;  // set when the search is decided without walking
  // Counts from 1; to be used only when answer is null.
  int index = 0;
};

Target CheckTarget(const Data* inputtable, const Data* which, bool rows) {
  Target target;
  if (!DataIsTextTable(inputtable)) {
    target.answer = DataTableError();
    return target;
  }
  // A null from IndexArguments leaves answer null, which tells the caller to go on. The limit
  // belongs to the index, not to the lines: a search that walks rows names a column, hence
  // kMaxCols.
  target.answer = IndexArguments({{which, rows ? kMaxCols : kMaxRows, &target.index}});
  return target;
}

// The last column or row is still inside: in a table 3 wide, column 3 is walked and column 4 is
// beyond.
bool BeyondTable(const Data* inputtable, int index, bool rows) {
  return index > (rows ? inputtable->cols : inputtable->rows);
}

// Beyond the table each line would offer the same empty cell, so one test settles them all and no
// walk is needed.
Data* WholeOrEmpty(const Data* inputtable, bool holds) { return holds ? DataCopy(inputtable) : DataCreateText(); }

Data* OrdinarySearch(const Data* inputtable, const Data* which, const Data* searchstruct, Comparator comp,
                     int specifier, bool rows) {
  // Several search values need a rule for joining their results. kSearchSingle has none, so it
  // refuses a table here.
  if (DataIsTable(which) || (specifier == kSearchSingle && DataIsTable(searchstruct))) return DataTableError();
  Target target = CheckTarget(inputtable, which, rows);
  if (target.answer) return target.answer;
  const std::string& first = searchstruct->first();
  // Decided by the first search value alone, even when searchstruct has more rows.
  if (BeyondTable(inputtable, target.index, rows)) return WholeOrEmpty(inputtable, comp(Data::empty_cell(), first));
  // A search value of one row counts as a single value, its first cell.
  if (searchstruct->rows > 1) return SearchMult(inputtable, rows, target.index, searchstruct, comp, specifier);
  return SearchSingle(inputtable, rows, target.index, first, comp, false);
}

Data* InSearch(const Data* inputtable, const Data* which, const Data* searchstruct, Comparator comp, bool rows) {
  if (DataIsTable(which) || DataIsTable(searchstruct)) return DataTableError();
  Target target = CheckTarget(inputtable, which, rows);
  if (target.answer) return target.answer;
  const std::string& first = searchstruct->first();
  // The empty cell stands second here, in line with the swapped order that SearchSingle uses when
  // `in` is true.
  if (BeyondTable(inputtable, target.index, rows)) return WholeOrEmpty(inputtable, comp(first, Data::empty_cell()));
  return SearchSingle(inputtable, rows, target.index, first, comp, true);
}

Data* NumberSearch(const Data* inputtable, const Data* which, const Data* searchstruct, Comparator comp, bool rows) {
  if (DataIsTable(which) || DataIsTable(searchstruct)) return DataTableError();
  Target target = CheckTarget(inputtable, which, rows);
  if (target.answer) return target.answer;
  const std::string& number = searchstruct->first();
  // Tested before the extent, so a search text that is no legal number gives the number error even
  // when the index lies beyond the table.
  if (!IsLegalNumber(number)) return DataNumberError();
  if (BeyondTable(inputtable, target.index, rows)) return WholeOrEmpty(inputtable, comp(Data::empty_cell(), number));
  return SearchSingle(inputtable, rows, target.index, number, comp, false);
}

}  // namespace

Data* GeneralColumnSearch(const Data* t, const Data* c, const Data* s, Comparator comp, int specifier) {
  return OrdinarySearch(t, c, s, comp, specifier, true);
}
Data* GeneralRowSearch(const Data* t, const Data* r, const Data* s, Comparator comp, int specifier) {
  return OrdinarySearch(t, r, s, comp, specifier, false);
}
Data* GeneralInColumnSearch(const Data* t, const Data* c, const Data* s, Comparator comp) {
  return InSearch(t, c, s, comp, true);
}
Data* GeneralInRowSearch(const Data* t, const Data* r, const Data* s, Comparator comp) {
  return InSearch(t, r, s, comp, false);
}
Data* GeneralColumnNumberSearch(const Data* t, const Data* c, const Data* s, Comparator comp) {
  return NumberSearch(t, c, s, comp, true);
}
Data* GeneralRowNumberSearch(const Data* t, const Data* r, const Data* s, Comparator comp) {
  return NumberSearch(t, r, s, comp, false);
}

// Entry for callers that hold plain values. It goes straight to SearchSingle without the checks of
// the built-ins, so data has to be a text table already and column at least 1.
Data* DataSearchByColumn(const Data* data, int column, const std::string& search, Comparator comp) {
  return SearchSingle(data, true, column, search, comp, false);
}

// Makes one built-in of three arguments. __VA_OPT__ adds the comma only when a specifier follows,
// since the "in" and number searches take none.
#define KARVIS_SEARCH(name, general, comp, ...) \
  Data* name(const Data* t, const Data* w, const Data* s) { return general(t, w, s, comp __VA_OPT__(, ) __VA_ARGS__); }

// Negated comparators go with kSearchAll and their positive counterparts with kSearchAny. With the
// search values "a" and "b", asking for a cell unequal to any one of them would accept every cell,
// as no cell equals both; unequal to all of them is what excludes the two.
KARVIS_SEARCH(CSrhExct, GeneralColumnSearch, StringEqualTo, kSearchAny)
KARVIS_SEARCH(CSrhNExt, GeneralColumnSearch, StringNotEqualTo, kSearchAll)
KARVIS_SEARCH(CSrhAny, GeneralColumnSearch, StringAnyMatch, kSearchAny)
KARVIS_SEARCH(CSrhNAny, GeneralColumnSearch, StringNotAnyMatch, kSearchAll)
KARVIS_SEARCH(CSrhSub, GeneralColumnSearch, StringFirstMatch, kSearchAny)
KARVIS_SEARCH(CSrhNSub, GeneralColumnSearch, StringNotFirstMatch, kSearchAll)
KARVIS_SEARCH(CSrhEnd, GeneralColumnSearch, StringEndMatch, kSearchAny)
KARVIS_SEARCH(CSrhNEnd, GeneralColumnSearch, StringNotEndMatch, kSearchAll)
KARVIS_SEARCH(CSrhGE, GeneralColumnSearch, StringGreaterThanEqualTo, kSearchSingle)
KARVIS_SEARCH(CSrhGT, GeneralColumnSearch, StringGreaterThan, kSearchSingle)
KARVIS_SEARCH(CSrhLE, GeneralColumnSearch, StringLessThanEqualTo, kSearchSingle)
KARVIS_SEARCH(CSrhLT, GeneralColumnSearch, StringLessThan, kSearchSingle)
KARVIS_SEARCH(CSrhIn, GeneralInColumnSearch, StringAnyMatch)
KARVIS_SEARCH(CSrhNIn, GeneralInColumnSearch, StringNotAnyMatch)
KARVIS_SEARCH(CSrhInSub, GeneralInColumnSearch, StringFirstMatch)
KARVIS_SEARCH(CSrhNInSub, GeneralInColumnSearch, StringNotFirstMatch)
KARVIS_SEARCH(CSrhInEnd, GeneralInColumnSearch, StringEndMatch)
KARVIS_SEARCH(CSrhNInEnd, GeneralInColumnSearch, StringNotEndMatch)
KARVIS_SEARCH(CSrhNEq, GeneralColumnNumberSearch, NumberEqualTo)
KARVIS_SEARCH(CSrhNNEq, GeneralColumnNumberSearch, NumberNotEqualTo)
KARVIS_SEARCH(CSrhNGE, GeneralColumnNumberSearch, NumberGreaterThanEqualTo)
KARVIS_SEARCH(CSrhNGT, GeneralColumnNumberSearch, NumberGreaterThan)
KARVIS_SEARCH(CSrhNLE, GeneralColumnNumberSearch, NumberLessThanEqualTo)
KARVIS_SEARCH(CSrhNLT, GeneralColumnNumberSearch, NumberLessThan)

KARVIS_SEARCH(RSrhExct, GeneralRowSearch, StringEqualTo, kSearchAny)
KARVIS_SEARCH(RSrhNExt, GeneralRowSearch, StringNotEqualTo, kSearchAll)
KARVIS_SEARCH(RSrhAny, GeneralRowSearch, StringAnyMatch, kSearchAny)
KARVIS_SEARCH(RSrhNAny, GeneralRowSearch, StringNotAnyMatch, kSearchAll)
KARVIS_SEARCH(RSrhSub, GeneralRowSearch, StringFirstMatch, kSearchAny)
KARVIS_SEARCH(RSrhNSub, GeneralRowSearch, StringNotFirstMatch, kSearchAll)
KARVIS_SEARCH(RSrhEnd, GeneralRowSearch, StringEndMatch, kSearchAny)
KARVIS_SEARCH(RSrhNEnd, GeneralRowSearch, StringNotEndMatch, kSearchAll)
KARVIS_SEARCH(RSrhGE, GeneralRowSearch, StringGreaterThanEqualTo, kSearchAny)
KARVIS_SEARCH(RSrhGT, GeneralRowSearch, StringGreaterThan, kSearchSingle)
KARVIS_SEARCH(RSrhLE, GeneralRowSearch, StringLessThanEqualTo, kSearchSingle)
KARVIS_SEARCH(RSrhLT, GeneralRowSearch, StringLessThan, kSearchSingle)
KARVIS_SEARCH(RSrhIn, GeneralInRowSearch, StringAnyMatch)
KARVIS_SEARCH(RSrhNIn, GeneralInRowSearch, StringNotAnyMatch)
KARVIS_SEARCH(RSrhInSub, GeneralInRowSearch, StringFirstMatch)
KARVIS_SEARCH(RSrhNInSub, GeneralInRowSearch, StringNotFirstMatch)
KARVIS_SEARCH(RSrhInEnd, GeneralInRowSearch, StringEndMatch)
KARVIS_SEARCH(RSrhNInEnd, GeneralInRowSearch, StringNotEndMatch)
KARVIS_SEARCH(RSrhNEq, GeneralRowNumberSearch, NumberEqualTo)
KARVIS_SEARCH(RSrhNNEq, GeneralRowNumberSearch, NumberNotEqualTo)
KARVIS_SEARCH(RSrhNGE, GeneralRowNumberSearch, NumberGreaterThanEqualTo)
KARVIS_SEARCH(RSrhNGT, GeneralRowNumberSearch, NumberGreaterThan)
KARVIS_SEARCH(RSrhNLE, GeneralRowNumberSearch, NumberLessThanEqualTo)
KARVIS_SEARCH(RSrhNLT, GeneralRowNumberSearch, NumberLessThan)

#undef KARVIS_SEARCH
