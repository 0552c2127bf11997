#include "engine/form_decoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "engine/form_input.h"
#include "library/put_item_direct.h"

namespace {

constexpr const char* kHiddenList = "VELMORACVNLIST";
constexpr const char* kHiddenIndexList = "VELMORACVNINDEXLIST";
// The cells form input may add to tables: one for each byte it holds, beyond room for a whole
// column, so that a form's cell fields work as ever and a short post cannot make a table of
// millions of cells.
constexpr long kFormCellAllowance = kMaxRows;

// A run of digits as a number; a run too long for one counts as the largest.
long DigitsValue(std::string_view digits) {
  std::string text(digits);
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  return errno == ERANGE ? LONG_MAX : value;
}

std::string Digits(std::string_view text, std::size_t* i) {
  std::string out;
  while (*i < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[*i]))) out += text[(*i)++];
  return out;
}

}  // namespace

void PutFormCell(Variables& vars, const std::string& name, std::string_view col, std::string_view row,
                 std::string_view value) {
  Data* c = DataCreateString(col);
  Data* r = DataCreateString(row);
  Data* v = DataCreateString(value);
  PutItemDirect(vars, name, c, r, v);
  DataFreeIfNecessary(c);
  DataFreeIfNecessary(r);
  DataFreeIfNecessary(v);
}

FormDecoding::FormDecoding(Variables& vars, const EngineForms& forms, std::size_t input_bytes)
    : vars_(vars),
      forms_(forms),
      registry_("Name buffer overflow in parser_query", "Name buffer overflow(2) in parser_query"),
      cell_budget_(kFormCellAllowance + static_cast<long>(input_bytes)) {}

void FormDecoding::SetInputBytes(std::size_t input_bytes) {
  cell_budget_ = kFormCellAllowance + static_cast<long>(input_bytes);
}

void FormDecoding::ChargeCells(const std::string& name, long column, long row) {
  // Positions the indexed assignment refuses are left to it and its messages; a name through
  // '@' gets a whole value, not a cell.
  if (column < 1 || column > kMaxCols || row < 1 || row > kMaxRows || name.starts_with('@')) return;
  Data* current = GetData(vars_, name);
  const bool text = current->type == DATA_TEXT;
  const long cols = current->cols, rows = current->rows;
  DataFreeIfNecessary(current);
  if (!text) return;
  cells_added_ += std::max(cols, column) * std::max(rows, row) - cols * rows;
  if (cells_added_ > cell_budget_)
    exit_message(Fmt("Form field %s[%ld,%ld] asks for more table cells than the input justifies",
                     MessageText(name).c_str(), column, row));
}

bool FormDecoding::PutFormValue(const std::string& name, Data* value) {
  PutData(vars_, name, value);
  if (value->variablepointer) return true;
  DataFree(value);
  return false;
}

void FormDecoding::StorePlain(const std::string& name, std::string_view value) {
  if (name == kHiddenList) {
    have_cvnlist_ = true;
    cvnlist_.assign(value);
    return;
  }
  if (name == kHiddenIndexList) {
    have_cvnindexlist_ = true;
    cvnindexlist_.assign(value);
    return;
  }
  long seen = registry_.repeated_variable_value(name);
  Data* grown = nullptr;
  if (seen == 1) {
    grown = DataCreateString(value);
  } else {
    Data* current = GetData(vars_, name);
    auto stored = stored_.find(name);
    if (current->variablepointer && stored != stored_.end() && stored->second == current) {
      // Still the value this decoding stored, so PutData accepted the name: the row is added in
      // place rather than by copying the whole table for every repeat.
      DataPutIndex(current, 0, static_cast<int>(seen - 1), value);
      return;
    }
    // The grown value goes back through PutData, so that the sandbox's rule holds for every row.
    grown = DataCopy(current);
    DataFreeIfNecessary(current);
    DataPutIndex(grown, 0, static_cast<int>(seen - 1), value);
  }
  if (PutFormValue(name, grown)) stored_[name] = grown;
}

void FormDecoding::StoreCell(const std::string& name, const std::string& col, const std::string& row,
                             std::string_view value) {
  const long column = DigitsValue(col), row_number = DigitsValue(row);
  indexlist_.push_back({name, column, row_number});
  ChargeCells(name, column, row_number);
  PutFormCell(vars_, name, col, row, value);
}

bool FormDecoding::CellSeen(std::string_view name, long column, long row) const {
  for (const Cell& cell : indexlist_)
    if (cell.name == name && cell.column == column && cell.row == row) return true;
  return false;
}

// Checkboxes and select lists the browser left out become empty; only names the form listed.
void FormDecoding::check_cvnlist() {
  std::string_view list = cvnlist_;
  while (true) {
    std::size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    std::string accepted;
    if (FindListedName(forms_, name, accepted) && !registry_.IsRegistered(accepted))
      PutFormValue(accepted, DataCreateText());
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

// Entries name[col,row]| of cell checkboxes; a cell the input did not set becomes empty. An
// entry without '[' ends the list.
void FormDecoding::check_cvnindexlist() {
  std::string_view list = cvnindexlist_;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t open = list.find('[', pos);
    if (open == std::string_view::npos) break;
    std::string_view name = list.substr(pos, open - pos);
    std::size_t i = open + 1;
    std::string col = Digits(list, &i);
    if (i < list.size()) ++i;  // the separator
    std::string row = Digits(list, &i);
    std::size_t bar = list.find('|', i);
    pos = bar == std::string_view::npos ? list.size() : bar + 1;
    std::string accepted;
    const long column = DigitsValue(col), row_number = DigitsValue(row);
    if (!FindListedName(forms_, name, accepted) || CellSeen(accepted, column, row_number)) continue;
    ChargeCells(accepted, column, row_number);
    PutFormCell(vars_, accepted, col, row, "");
  }
}

void FormDecoding::Finish() {
  if (have_cvnlist_) check_cvnlist();
  if (have_cvnindexlist_) check_cvnindexlist();
}
