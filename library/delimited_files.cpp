/*
 * Reads files into Data values, either as raw text or as a table of delimited fields, and either
 * whole or by listed line numbers. GetFile and GetRow are the entries: with a delimiter text they
 * go through GetCDTableNew to ReadDelimitedTable, without one they read the bytes themselves. Line
 * lists pass through ListedLineNumbers, whose ascending order lets the readers move forward only.
 * Results are new Data values, and failures give an error value.
 */
#include "library/delimited_files.h"

#include <algorithm>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/memory.h"
#include "core/number_model.h"
#include "library/delimited_reader.h"
#include "library/encoded_page.h"
#include "library/file_status.h"

namespace {

constexpr std::size_t kMaxFields = 1000;
// A longer line comes back in several chunks, and GetRow counts each of them as a line.
constexpr std::size_t kLineChunk = 99999;

// Reads up to kLineChunk bytes, through the next line feed; false at the end of the file.
// The text stops at a zero byte, as a C string would.
bool ReadLineChunk(std::FILE* file, std::string& line) {
  line.clear();
  bool cut = false;
  int c = 0;
  std::size_t count = 0;
  while (count < kLineChunk && (c = std::getc(file)) != EOF) {
    ++count;
    // Bytes after the zero are dropped but still consumed up to the line feed, so the next call
    // starts on the next line.
    if (c == 0) cut = true;
    if (!cut) line += static_cast<char>(c);
    if (c == '\n') break;
  }
  // Tests the bytes consumed, not the text: a line that starts with a zero byte is empty but is
  // not the end of the file.
  return count > 0;
}

}  // namespace

// Cells that are not usable numbers, or are below 1, are skipped. Duplicates stay, so a line
// listed twice is delivered twice: 3, 1, 3 gives 1, 3, 3.
std::vector<long> ListedLineNumbers(const Data* rows) {
  std::vector<long> numbers;
  if (!rows) return numbers;
  for (const std::string& cell : rows->text) {
    double value;
    if (!IsLegalNumber(cell) || ParseNumberWithErrorCheck(&value, std::string_view(cell)) != kParseOk) continue;
    if (!IsLongTest(value) || value < 1) continue;
    numbers.push_back(static_cast<long>(value));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

Data* ReadDelimitedTable(Errors& errors, std::string_view path, std::string_view delimstr, const Data* rows, bool* ok) {
  *ok = false;
  GuardedFile file = myfopen(path, "r");
  if (!file) {
    ErrmsgPrintf(errors, "error opening input file %s", MessageText(path).c_str());
    return DataCreateError();
  }
  struct stat status {};
  if (myfstat(::fileno(file.get()), &status) != 0) {
    ErrmsgPrintf(errors, "error stating input file %s", MessageText(path).c_str());
    return DataCreateError();
  }
  const std::size_t tempmax = static_cast<std::size_t>(status.st_size);
  const Delimiters d = ReadDelimiters(delimstr);
  const std::vector<long> wanted = ListedLineNumbers(rows);
  std::vector<std::string> fields;
  // Hands each record the read keeps to `keep(fields)`; false on a damaged record, whose message
  // is then in errors.
  auto read = [&](auto keep) {
    std::rewind(file.get());
    RecordSource source(file.get(), true);
    int current = 0;  // number of the record last read
    auto next = [&]() {
      // fgetline returns false both at the end of the file and on a damaged record. With the
      // message cleared before each call, one that remains afterwards means damage.
      SetErrmsg(errors, "");
      if (!fgetline(errors, source, tempmax, current + 1, fields, d.separator, d.bound, d.escape, kMaxFields))
        return false;
      ++current;
      return true;
    };
    if (rows) {
      for (long line : wanted) {
        // For a repeated number current already equals line, so nothing is read and the fields
        // still held are kept again.
        while (current < line && next()) {}
        if (current < line) break;  // beyond the last record
        keep();
      }
    } else {
      while (next()) keep();
    }
    return errors.errmsg.empty();
  };
  // The file is read twice: once for the table's shape, then into the table's own cells, so that
  // the table is all the read holds.
  std::size_t width = 0, count = 0;
  // The widest record sets the number of columns.
  if (!read([&] {
        width = std::max(width, fields.size());
        ++count;
      }))
    return DataCreateError();
  // Checked before the cells are created, so an oversized shape is refused without allocating
  // them.
  if (!ShapeFitsText(width, count, tempmax)) {
    ErrmsgPrintf(errors, "Table of %zu columns and %zu rows is too large for input file %s", width, count,
                 MessageText(path).c_str());
    return DataCreateError();
  }
  Data* table = DataCreateText();
  if (count == 0) {
    *ok = true;
    return table;
  }
  DataSetRowsAndColsText(table, static_cast<int>(width), static_cast<int>(count));
  std::size_t row = 0;
  bool same = read([&] {
    // A file changed between the reads keeps to the shape found first.
    if (row >= count) return;
    // Cells lie row by row: with width 3, column 2 of row 1 is cell 5. A record shorter than width
    // leaves its last cells as they were created.
    for (std::size_t c = 0; c < fields.size() && c < width; ++c) table->text[c + row * width].assign(fields[c]);
    ++row;
  });
  if (!same) {
    // The half-filled table is not handed to the caller, so it must be freed here.
    DataFree(table);
    return DataCreateError();
  }
  *ok = true;
  return table;
}

Data* GetCDTableNew(Variables& vars, Errors& errors, std::string_view infile, const char* delimstr, const Data* rows,
                    int) {
  if (!delimstr) {
    SetFileStatus(vars, false);
    return DataCreateError();
  }
  bool ok = false;
  Data* table = ReadDelimitedTable(errors, infile, delimstr, rows, &ok);
  // Only failure is recorded here; GetFile sets the status to true before it calls.
  if (!ok) SetFileStatus(vars, false);
  return table;
}

Data* GetFile(Variables& vars, Errors& errors, const Data* file_name, const char* dlmin) {
  SetFileStatus(vars, true);
  const std::string& name = file_name->first();
  if (dlmin) return GetCDTableNew(vars, errors, name, dlmin, nullptr, 1);
  auto not_found = [&]() {
    SetFileStatus(vars, false);
    er_NoInputFile(errors, name);
    yyerror1();
    return DataCreateError();
  };
  GuardedFile file = myfopen(name, "rb");
  if (!file) return not_found();
  struct stat status {};
  if (myfstat(::fileno(file.get()), &status) != 0) {
    ErrmsgPrintf(errors, "Corrupted file %s", MessageText(name).c_str());
    exit_message(errors.errmsg);
  }
  // An empty file is a success with empty text, and the status stays true.
  if (status.st_size == 0) return DataCreateText();
  CheckAllocation(static_cast<std::size_t>(status.st_size), "GetFile");
  std::string bytes;
  // The size only reserves space. The loop reads until fread returns 0, so a file that has grown
  // since is still read to its end.
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  // fread also returns 0 on an error, and only ferror tells that from the end of the file.
  if (std::ferror(file.get())) return not_found();
  // Must come before the cut at the first zero byte, which would shorten the bytes examined.
  if (IsEncrypted(bytes)) {
    SetFileStatus(vars, false);
    return DataCreateError();
  }
  std::size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return DataSetNoCopy(DataCreateText(), std::move(bytes));
}

Data* GetRow(Variables& vars, Errors& errors, std::string_view file_name, const Data* rows, const char* dlmin) {
  if (dlmin) return GetCDTableNew(vars, errors, file_name, dlmin, rows, 0);
  GuardedFile file = myfopen(file_name, "rb");
  if (!file) return DataCreateError();
  std::string result, line;
  long current = 0;
  for (long wanted : ListedLineNumbers(rows)) {
    while (current < wanted) {
      // One listed line beyond the end fails the whole call and drops the lines gathered so far,
      // whereas ReadDelimitedTable keeps the records it found.
      if (!ReadLineChunk(file.get(), line)) return DataCreateError();
      ++current;
    }
    result += line;
  }
  return DataSetNoCopy(DataCreateText(), std::move(result));
}
