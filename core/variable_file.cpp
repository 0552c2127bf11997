#include "core/variable_file.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/functions.h"
#include "core/memory.h"
#include "core/session.h"
#include "core/session_time.h"
#include "core/variables.h"

namespace {

constexpr std::size_t kFunctionNameField = 100;
constexpr std::string_view kNewHost = "newhost=";

// A counted text: IntString (length + 1), the bytes and their NUL.
void WriteCountedText(std::string_view text, std::string& out) {
  WriteIntString(static_cast<std::int64_t>(text.size()) + 1, out);
  out += text;
  out += '\0';
}

// The bytes of a counted text whose count was read: `length` bytes (at most `max`) ending in
// the NUL; false when damaged.
bool TakeCountedText(ByteReader& in, std::int64_t length, std::int64_t max, std::string* text) {
  std::string_view bytes;
  if (length < 1 || length > max || !in.Take(static_cast<std::size_t>(length), &bytes) || bytes.back() != '\0')
    return false;
  text->assign(bytes.substr(0, bytes.size() - 1));
  return true;
}

bool ReadNameList(ByteReader& in, std::vector<std::string>* names) {
  std::int64_t count = ReadIntString(in);
  if (count < 0) return false;
  for (std::int64_t i = 0; i < count; ++i) {
    std::string name;
    if (!TakeCountedText(in, ReadIntString(in), static_cast<std::int64_t>(kVariableNameSize), &name)) return false;
    names->push_back(std::move(name));
  }
  return true;
}

void WriteNameList(const std::vector<std::string>& names, std::string& out) {
  WriteIntString(static_cast<std::int64_t>(names.size()), out);
  for (const std::string& name : names) WriteCountedText(name, out);
}

// Key and save time; false when the bytes end early or the time is too long.
bool ReadKeyAndTime(ByteReader& in, std::string* key, std::string* savetime) {
  std::string_view bytes;
  if (!in.Take(kSessionKeySize, &bytes)) return false;
  key->assign(bytes);
  std::int64_t length = ReadIntString(in);
  if (length < 0 || length > static_cast<std::int64_t>(kSaveTimeMax) ||
      !in.Take(static_cast<std::size_t>(length), &bytes))
    return false;
  savetime->assign(bytes);
  return true;
}

std::string KeyField(std::string_view key) {
  std::string field(key.substr(0, kSessionKeySize));
  field.resize(kSessionKeySize, '\0');
  return field;
}

// What the scopes, variables and functions read so far hold in memory, against what the bytes
// they came from allow: a few times the file and a fixed allowance. A file that would cost more
// is damaged: a hostile one (a member host's hand-over) could make every later request of its
// session hold a hundred times its size. The save counts the same costs over what it writes
// and refuses a session the load would not take back.
class ReadBudget {
 public:
  explicit ReadBudget(std::size_t bytes) : left_(kAllowance + kBytesPerByte * bytes) {}
  bool Spend(std::size_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

  // A scope and a variable with its value's record: their blocks, the lists' links, the index's
  // entry and the allocator's headers.
  static constexpr std::size_t kScope = sizeof(VariableTable) + 64;
  static constexpr std::size_t kVariable = sizeof(Variable) + sizeof(Data) + 128;
  // A table's cells cost their strings empty or not; a text too long to be kept inside its
  // string costs its bytes besides.
  static std::size_t Cells(std::size_t count) { return count * sizeof(std::string); }
  static std::size_t CellText(std::size_t length) { return length > kInPlaceText ? length + 1 : 0; }
  static std::size_t FunctionCost(const Function& function) {
    std::size_t names = function.paramlist.size() + function.locallist.size();
    return sizeof(Function) + function.code.size() + names * (sizeof(std::string) + 16);
  }

 private:
  static constexpr std::size_t kAllowance = 16u << 20;
  static constexpr std::size_t kBytesPerByte = 6;
  static constexpr std::size_t kInPlaceText = 15;
  std::size_t left_;
};

// A session holds its global scope and one scope for each call in progress, which the parser's
// stack keeps to a few dozen: a file of more is damaged.
constexpr std::int64_t kMaxScopes = 1000;

// A text value's record, its cells paid for before they are made.
Data* ReadTextValue(ByteReader& in, ReadBudget* budget) {
  std::size_t cells = 0;
  ByteReader shape = in;
  std::int64_t cols = ReadIntString(shape), rows = ReadIntString(shape);
  if (budget && cols > 0 && rows > 0 && cols <= kMaxCols && rows <= kMaxRows &&
      !budget->Spend(ReadBudget::Cells(static_cast<std::size_t>(cols * rows))))
    return nullptr;
  Data* table = ReadTableSize(in, &cells);
  if (!table) return nullptr;
  for (std::size_t i = 0; i < cells; ++i) {
    std::int64_t length = ReadIntString(in);
    if (length == 0) continue;  // a null cell
    if (!TakeCountedText(in, length, kIntStringMax, &table->text[i]) ||
        (budget && !budget->Spend(ReadBudget::CellText(table->text[i].size())))) {
      DataFree(table);
      return nullptr;
    }
  }
  return table;
}

Data* ReadValue(ByteReader& in, ImageRecordReader* images, ReadBudget* budget) {
  // An unknown type is damage like any other bad byte: the session restarts.
  switch (ReadIntString(in)) {
    case DATA_TEXT: return ReadTextValue(in, budget);
    case DATA_GIF: return images ? images->ReadImage(in) : nullptr;
    default: return nullptr;
  }
}

bool ReadVariable(ByteReader& in, ImageRecordReader* images, ReadBudget& budget, Variable* var) {
  std::int64_t length = ReadIntString(in);
  std::string_view name;
  if (length < 0 || length >= static_cast<std::int64_t>(kVariableNameSize) ||
      !in.Take(static_cast<std::size_t>(length), &name) || !budget.Spend(ReadBudget::kVariable))
    return false;
  Data* value = ReadValue(in, images, &budget);
  if (!value) return false;
  var->name.assign(name);
  var->vardata = value;
  DataSetVarPointer(value);
  return true;
}

std::unique_ptr<VariableTable> ReadScope(ByteReader& in, ImageRecordReader* images, ReadBudget& budget) {
  if (!budget.Spend(ReadBudget::kScope)) return nullptr;
  auto table = std::make_unique<VariableTable>();
  std::int64_t count = ReadIntString(in);
  if (count < 0) return nullptr;
  for (std::int64_t i = 0; i < count; ++i) {
    Variable var;
    if (!ReadVariable(in, images, budget, &var)) return nullptr;
    VariableTablePutVariable(table.get(), std::move(var));
  }
  count = ReadIntString(in);
  if (count < 0) return nullptr;
  for (std::int64_t i = 0; i < count; ++i) {
    std::unique_ptr<Function> function(FunctionReadFromFile(in));
    if (!function || !budget.Spend(ReadBudget::FunctionCost(*function))) return nullptr;
    VariableTablePutFunction(table.get(), function.release());
  }
  return table;
}

}  // namespace

void DataWriteToFileText(const Data* data, std::string& out) {
  WriteIntString(data->cols, out);
  WriteIntString(data->rows, out);
  for (int row = 0; row < data->rows; ++row)
    for (int col = 0; col < data->cols; ++col) {
      const std::string& cell = data->cell(col, row);
      if (cell.empty()) WriteIntString(0, out);
      else WriteCountedText(cell, out);
    }
}

Data* DataReadFromFileText(ByteReader& in) { return ReadTextValue(in, nullptr); }

void DataWriteToFile(const Data* data, std::string& out) {
  if (data->type != DATA_TEXT && data->type != DATA_GIF) {
    exit_message(Fmt("Unknown Data Type %d to DataWriteToFile", data->type));
  }
  WriteIntString(data->type, out);
  if (data->type == DATA_TEXT) DataWriteToFileText(data, out);
  else data->gifdata->WriteValue(data, out);
}

Data* DataReadFromFile(ByteReader& in, ImageRecordReader* images) { return ReadValue(in, images, nullptr); }

void VariableWriteToFile(const Variable& var, std::string& out) {
  WriteIntString(static_cast<std::int64_t>(var.name.size()), out);
  out += var.name;
  if (!var.growth.pending) {
    DataWriteToFile(var.vardata, out);
    return;
  }
  // An assignment left unfinished never gave the variable its grown value.
  Data* before = ValueBeforeGrowth(var);
  DataWriteToFile(before, out);
  DataFree(before);
}

void FunctionWriteToFile(const Function& function, std::string& out) {
  std::string field = function.name.substr(0, kFunctionNameField - 1);
  field.resize(kFunctionNameField, '\0');
  out += field;
  WriteIntString(static_cast<std::int64_t>(function.code.size()), out);
  out += function.code;
  WriteNameList(function.paramlist, out);
  WriteNameList(function.locallist, out);
}

Function* FunctionReadFromFile(ByteReader& in) {
  std::string_view field, code;
  if (!in.Take(kFunctionNameField, &field)) return nullptr;
  std::size_t end = field.find('\0');
  if (end == std::string_view::npos) return nullptr;
  std::int64_t length = ReadIntString(in);
  if (length < 0 || !in.Take(static_cast<std::size_t>(length), &code)) return nullptr;
  auto function = std::make_unique<Function>();
  function->name.assign(field.substr(0, end));
  function->code.assign(code);
  if (!ReadNameList(in, &function->paramlist) || !ReadNameList(in, &function->locallist)) return nullptr;
  return function.release();
}

void VariableTableWriteToFile(const VariableTable& vartable, std::string& out) {
  WriteIntString(static_cast<std::int64_t>(vartable.myvars.size()), out);
  for (const Variable& var : vartable.myvars) VariableWriteToFile(var, out);  // least recently used first
  WriteIntString(static_cast<std::int64_t>(vartable.myfunctions.size()), out);
  for (std::size_t i = vartable.myfunctions.size(); i-- > 0;) FunctionWriteToFile(*vartable.myfunctions[i], out);
}

void WriteVariableFileHead(const Session& session, std::string_view savetime, std::string& out) {
  out += KeyField(session.sessionkey);
  WriteIntString(static_cast<std::int64_t>(savetime.size()), out);
  out += savetime;
}

void WriteAllVariableTablesToBuffer(Variables& vars, const Session& session, std::string_view savetime,
                                    std::string& out) {
  out.clear();
  WriteVariableFileHead(session, savetime, out);
  WriteIntString(ScopeCount(vars), out);
  for (int k = 0; k < ScopeCount(vars); ++k) VariableTableWriteToFile(*ScopeAt(vars, k), out);
  // A session that was never handed between member hosts is saved as it always was.
  if (session.handcount > 0) WriteIntString(session.handcount, out);
}

std::string UnsavableVariable(const Variables& vars, std::size_t value_limit, std::size_t file_bytes) {
  if (ScopeCount(vars) > kMaxScopes)
    return Fmt("The session has %d scopes of calls in progress, more than the %lld it can keep", ScopeCount(vars),
               static_cast<long long>(kMaxScopes));
  ReadBudget budget(file_bytes);
  bool fits = true;
  for (int k = 0; k < ScopeCount(vars); ++k) {
    const VariableTable& scope = *ScopeAt(vars, k);
    fits = budget.Spend(ReadBudget::kScope) && fits;
    for (const std::unique_ptr<Function>& function : scope.myfunctions)
      fits = budget.Spend(ReadBudget::FunctionCost(*function)) && fits;
    for (const Variable& var : scope.myvars) {
      const Data* value = var.vardata;
      std::size_t bytes = 0;
      fits = budget.Spend(ReadBudget::kVariable) && fits;
      if (value->type != DATA_TEXT) {
        // An image counts what it takes in the session file.
        std::string image;
        DataWriteToFile(value, image);
        bytes = image.size();
      } else if (value->rows > kMaxRows || value->cols > kMaxCols) {
        return Fmt("Variable %s is a table of %d columns and %d rows, more than a session can keep (%d and %d)",
                   MessageText(var.name).c_str(), value->cols, value->rows, kMaxCols, kMaxRows);
      } else {
        // An empty cell counts one byte, so that a table of millions of empty cells, which costs
        // the session file and every later load as much, is not kept as if it held nothing.
        fits = budget.Spend(ReadBudget::Cells(value->text.size())) && fits;
        for (const std::string& cell : value->text) {
          bytes += std::max<std::size_t>(cell.size(), 1);
          fits = budget.Spend(ReadBudget::CellText(cell.size())) && fits;
        }
      }
      if (bytes > value_limit)
        return Fmt("Variable %s holds %zu bytes, more than the %zu a session can keep", MessageText(var.name).c_str(),
                   bytes, value_limit);
    }
  }
  if (!fits)
    return Fmt(
        "The session variables would take more memory to load than their file of %zu bytes allows: keep "
        "fewer variables or smaller tables",
        file_bytes);
  return std::string();
}

VariableFileStatus ReadAllVariableTablesFromBuffer(Variables& vars, Session& session, std::int64_t timeout_minutes,
                                                   std::string_view bytes) {
  FreeAllVariableTables(vars);
  ByteReader in{bytes};
  if (!ReadKeyAndTime(in, &session.sessionkey, &session.oldsessiontime)) return VARFILE_DAMAGED;
  if (!CheckTime(session, timeout_minutes)) return VARFILE_EXPIRED;
  std::int64_t count = ReadIntString(in);
  if (count < 0 || count > kMaxScopes) return VARFILE_DAMAGED;
  ReadBudget budget(bytes.size());
  std::vector<std::unique_ptr<VariableTable>> tables;
  for (std::int64_t i = 0; i < count; ++i) {
    std::unique_ptr<VariableTable> table = ReadScope(in, vars.image_records, budget);
    if (!table) return VARFILE_DAMAGED;
    tables.push_back(std::move(table));
  }
  session.handcount = in.remaining() > 0 ? std::max<std::int64_t>(ReadIntString(in), 0) : 0;
  InstallVariableTables(vars, std::move(tables));
  return VARFILE_OK;
}

bool ReadScopesExtent(std::string_view scopes, ImageRecordReader* images, std::size_t* end, std::int64_t* handcount) {
  ByteReader in{scopes};
  std::int64_t count = ReadIntString(in);
  if (count < 0 || count > kMaxScopes) return false;
  ReadBudget budget(scopes.size());
  for (std::int64_t i = 0; i < count; ++i)
    if (!ReadScope(in, images, budget)) return false;
  *end = in.pos;
  *handcount = in.remaining() > 0 ? std::max<std::int64_t>(ReadIntString(in), 0) : 0;
  return true;
}

VariableFileStatus ReadAllVariableTablesFromFile(Variables& vars, Session& session, std::int64_t timeout_minutes,
                                                 std::FILE* infile) {
  FreeAllVariableTables(vars);
  std::rewind(infile);
  std::string bytes;
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, infile)) > 0) {
    // A file beyond the allocation bound cannot be a session this engine wrote.
    if (bytes.size() + got > AllocationBound()) return VARFILE_DAMAGED;
    bytes.append(chunk, got);
  }
  if (std::ferror(infile)) return VARFILE_DAMAGED;
  return ReadAllVariableTablesFromBuffer(vars, session, timeout_minutes, bytes);
}

int SessionTimeValid(std::string_view savetime, std::int64_t timeout_minutes, std::int64_t now) {
  std::int64_t saved = 0;
  if (!DateTimeTextToSeconds(savetime, &saved)) return 0;
  return saved + timeout_minutes * 60 > now ? 1 : 0;
}

int CheckTime(const Session& session, std::int64_t timeout_minutes) {
  return SessionTimeValid(session.oldsessiontime, timeout_minutes, static_cast<std::int64_t>(std::time(nullptr)));
}

bool ReadVariableFileHead(std::string_view bytes, VariableFileHead* head) {
  ByteReader in{bytes};
  if (!ReadKeyAndTime(in, &head->key, &head->savetime)) return false;
  std::string_view rest = bytes.substr(in.pos);
  head->moved = rest.substr(0, kNewHost.size()) == kNewHost;
  head->newhost.clear();
  if (head->moved) {
    rest.remove_prefix(kNewHost.size());
    head->newhost.assign(rest.substr(0, rest.find('/')));
  }
  return true;
}

void WriteMovedSessionStub(std::string& out, std::string_view key, std::string_view membername) {
  out += KeyField(key);
  WriteIntString(0, out);
  out += kNewHost;
  out += membername;
  out += '/';
}
