#include "library/csv.h"

#include <algorithm>

#include "core/errors.h"
#include "library/error_values.h"
#include "library/table_work.h"

namespace {

void SkipSpacesAndTabs(std::string_view list, std::size_t* position) {
  while (*position < list.size() && (list[*position] == ' ' || list[*position] == '\t')) ++*position;
}

// Only the first character of a delimiter or escape argument counts; empty means the default.
char FirstOr(std::string_view text, char otherwise) { return text.empty() ? otherwise : text[0]; }

}  // namespace

std::string GetCSVStringWithoutQuotes(std::string_view list, char delim, char escape, std::size_t* position) {
  std::string field;
  std::size_t& pos = *position;
  while (pos < list.size() && list[pos] != '\n' && list[pos] != delim) {
    if (list[pos] == escape && pos + 1 < list.size() && list[pos + 1] == delim) ++pos;
    field += list[pos++];
  }
  return field;
}

std::string GetCSVStringWithQuotes(std::string_view list, char delim, char escape, std::size_t* position) {
  std::size_t& pos = *position;
  SkipSpacesAndTabs(list, position);
  if (pos >= list.size() || list[pos] != '"') return GetCSVStringWithoutQuotes(list, delim, escape, position);
  ++pos;
  std::string field;
  while (pos < list.size() && list[pos] != '"') {
    if (list[pos] == escape && pos + 1 < list.size() && list[pos + 1] == '"') ++pos;
    field += list[pos++];
  }
  if (pos < list.size()) ++pos;  // the closing quote
  SkipSpacesAndTabs(list, position);
  return field;
}

namespace {

// Hands each field of the text to `visit(row, col, field)`; false at a row of more than 1,000
// fields.
template <class Visit>
bool ForEachField(std::string_view text, char delim, char escape, CSVFieldReader reader, Visit visit) {
  std::size_t row = 0, col = 0, pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      ++row;
      col = 0;
      ++pos;
    } else if (text[pos] == delim) {
      ++col;
      ++pos;
    }
    if (col >= static_cast<std::size_t>(kMaxCols)) return false;
    visit(row, col, reader(text, delim, escape, &pos));
  }
  return true;
}

}  // namespace

Data* CSVToTable(const Data* data, char delim, char escape, CSVFieldReader reader) {
  if (!DataIsTextTable(data)) return DataCreateError();
  std::string_view text = data->first();
  // Every line feed makes a row, those inside quoted fields too.
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (lines > static_cast<std::size_t>(kMaxRows)) return DataCreateError();
  // The text is read twice: once for the table's width, then into the table's own cells, so that
  // the table is all the conversion holds.
  std::size_t width = 1;
  if (!ForEachField(text, delim, escape, reader,
                    [&](std::size_t, std::size_t col, std::string&&) { width = std::max(width, col + 1); }))
    return DataCreateError();
  if (!ShapeFitsText(width, lines, text.size())) return DataCreateError();
  Data* result = DataCreateText();
  DataSetRowsAndColsText(result, static_cast<int>(width), static_cast<int>(lines));
  ForEachField(text, delim, escape, reader, [&](std::size_t row, std::size_t col, std::string&& field) {
    std::string& cell = result->text[col + row * width];
    cell = std::move(field);
    cell.shrink_to_fit();  // a field grown a character at a time holds up to twice its length
  });
  return result;
}

std::string TableToCSV(const Data* table, char delim, char escape, bool addquotes) {
  std::size_t cells = table->text.size();
  std::size_t length = 0;
  for (std::size_t i = 0; i < cells; ++i) length += table->text[i].size() + 3;
  std::string csv;
  csv.reserve(length + static_cast<std::size_t>(std::max(table->rows, 0)));
  char escaped = addquotes ? '"' : delim;
  for (int r = 0; r < table->rows; ++r) {
    if (r > 0) csv += '\n';
    for (int c = 0; c < table->cols; ++c) {
      if (c > 0) csv += delim;
      if (addquotes) csv += '"';
      for (char ch : table->cell(c, r)) {
        if (ch == escaped) csv += escape;
        csv += ch;
      }
      if (addquotes) csv += '"';
    }
  }
  return csv;
}

Data* CSVToTable1(const Data* list) { return CSVToTable(list, ',', '^', GetCSVStringWithQuotes); }

Data* CSVToTable3(const Data* list, std::string_view delim, std::string_view escape) {
  return CSVToTable(list, FirstOr(delim, ','), FirstOr(escape, '^'), GetCSVStringWithoutQuotes);
}

namespace {

// Why CSVTOTABLE would not give `cell` back from what TableToCSV writes of it, or null: a line
// feed makes a row of its own whatever quotes stand around it, and the escape at a cell's end
// would escape the closing quote, or the delimiter after it.
const char* UnreadableCell(std::string_view cell, char escape, bool addquotes, bool last_in_row) {
  if (cell.find('\n') != std::string_view::npos) return "holds a line feed, which CSVTOTABLE reads as a new row";
  if (!cell.empty() && cell.back() == escape && (addquotes || !last_in_row))
    return "ends in the escape character, which CSVTOTABLE would read with what follows it";
  return nullptr;
}

// The CSV text of a table, or "ERROR" (the reason in errors) when CSVTOTABLE could not read it
// back as the same table.
Data* CheckedCSV(Errors& errors, const Data* table, char delim, char escape, bool addquotes) {
  if (!DataIsTextTable(table)) return DataCreateError();
  for (int r = 0; r < table->rows; ++r)
    for (int c = 0; c < table->cols; ++c)
      if (const char* why = UnreadableCell(table->cell(c, r), escape, addquotes, c + 1 == table->cols)) {
        ErrmsgPrintf(errors, "TABLETOCSV: the cell at column %d, row %d %s", c + 1, r + 1, why);
        return DataCreateError();
      }
  return DataCreateString(TableToCSV(table, delim, escape, addquotes));
}

}  // namespace

Data* TableToCSV1(Errors& errors, const Data* table) { return CheckedCSV(errors, table, ',', '^', true); }

Data* TableToCSV3(Errors& errors, const Data* table, std::string_view delim, std::string_view escape) {
  return CheckedCSV(errors, table, FirstOr(delim, ','), FirstOr(escape, '^'), false);
}
