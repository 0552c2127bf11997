#include "core/variables.h"

#include <algorithm>
#include <utility>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/core_services.h"
#include "core/number_model.h"

VariableTable* variabletables = nullptr;
VariableTable* lastvariabletable = nullptr;

namespace {

// The scope stack: [0] is the global scope, the last entry the innermost.
std::vector<std::unique_ptr<VariableTable>> scope_stack;

void SyncScopePointers() {
  variabletables = scope_stack.empty() ? nullptr : scope_stack.back().get();
  lastvariabletable = scope_stack.empty() ? nullptr : scope_stack.front().get();
}

// A name upper-cased into a buffer of the stored size: lookups allocate nothing.
struct UpperName {
  char buf[kVariableNameSize];
  std::size_t len = 0;
  std::string_view view() const { return {buf, len}; }
};

void CopyUpper(UpperName& out, std::string_view name) {
  out.len = name.size();
  for (std::size_t i = 0; i < out.len; ++i) out.buf[i] = AsciiUpper(name[i]);
}

// The copy every name passes before a lookup, direct or found through '@'.
void varnamecpy(UpperName& out, std::string_view name) {
  if (name.size() >= kVariableNameSize)
    exit_message(Fmt("Variable Name From Indirection %s is too long %d max", FileNameInMessage(Excerpt(name)).c_str(),
                     static_cast<int>(kVariableNameSize)));
  CopyUpper(out, name);
}

// Lookups of the table functions see at most the stored length.
void LookupUpper(UpperName& out, std::string_view name) {
  CopyUpper(out, name.substr(0, kVariableNameSize - 1));
}

// Names are short: comparing them in place is cheaper than a call per candidate.
inline bool SameName(const std::string& name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (name[i] != upper[i]) return false;
  return true;
}

using VariableList = std::list<Variable>;

// From this many variables on, a scope looks names up through its index.
constexpr std::size_t kIndexFrom = 32;

VariableList::iterator FindIn(VariableTable* table, std::string_view upper) {
  VariableList& vars = table->myvars;
  if (vars.size() >= kIndexFrom) {
    if (table->index.empty())
      for (auto it = vars.begin(); it != vars.end(); ++it) table->index[it->name] = it;
    auto found = table->index.find(upper);
    return found == table->index.end() ? vars.end() : found->second;
  }
  for (auto it = vars.end(); it != vars.begin();) {
    --it;
    if (SameName(it->name, upper)) return it;
  }
  return vars.end();
}

Variable* FindVariable(VariableTable* table, std::string_view upper) {
  auto it = FindIn(table, upper);
  return it == table->myvars.end() ? nullptr : &*it;
}

Variable* MoveToFront(VariableTable* table, VariableList::iterator it) {
  table->myvars.splice(table->myvars.end(), table->myvars, it);
  return &*it;
}

// Adds a record at the head of the list.
void AddVariable(VariableTable* table, Variable&& var) {
  table->myvars.push_back(std::move(var));
  if (!table->index.empty()) {
    auto last = std::prev(table->myvars.end());
    table->index[last->name] = last;
  }
}

// The scope an upper-cased name belongs to: the innermost only where it is defined.
VariableTable* SelectFor(std::string_view upper) {
  if (variabletables == lastvariabletable || FindVariable(variabletables, upper)) return variabletables;
  return lastvariabletable;
}

// The visible variable of an upper-cased name, moved to the front of its list.
Variable* Lookup(std::string_view upper) {
  if (!variabletables) return nullptr;
  VariableTable* table = variabletables;
  if (table != lastvariabletable) {
    auto it = FindIn(table, upper);
    if (it != table->myvars.end()) return MoveToFront(table, it);
  }
  table = lastvariabletable;
  auto it = FindIn(table, upper);
  return it != table->myvars.end() ? MoveToFront(table, it) : nullptr;
}

void PutIn(VariableTable* table, std::string_view upper, Data* newdata) {
  auto it = FindIn(table, upper);
  if (it != table->myvars.end()) {
    VariableReplaceData(MoveToFront(table, it), newdata);
    return;
  }
  AddVariable(table, VariableCreate(upper, newdata));
}

constexpr const char* kGetTableMessage = "GetData of %s produced a table for a variable name";
constexpr const char* kPutTableMessage = "PutData of %s produced a table for a variable name";

// Resolves leading '@'s into the upper-cased target name. Each '@' reads the name after it as
// GetData does and takes that one-cell value's text as the next name, so '@@' is indirection
// twice; `tablemessage` reports a table at the outermost step.
void ResolveName(UpperName& out, std::string_view varname, const char* tablemessage) {
  std::size_t ats = 0;
  while (ats < varname.size() && varname[ats] == '@') ++ats;
  varnamecpy(out, varname.substr(ats));
  for (std::size_t step = 1; step <= ats; ++step) {
    Variable* var = Lookup(out.view());
    const Data* value = var && var->vardata->type == DATA_TEXT ? var->vardata : nullptr;
    if (value && (value->rows > 1 || value->cols > 1)) {
      std::string_view written = varname.substr(ats - step);
      exit_message(Fmt(step == ats ? tablemessage : kGetTableMessage, FileNameInMessage(written).c_str()));
    }
    varnamecpy(out, value ? std::string_view(value->first()) : std::string_view("ERROR"));
  }
}

// The text of cell (col, row), 0-based, of the visible variable; "ERROR" when it is missing.
std::string CellText(std::string_view name, int col, int row) {
  UpperName upper;
  varnamecpy(upper, name);
  Variable* var = Lookup(upper.view());
  return var ? DataGetIndex(var->vardata, col, row) : std::string("ERROR");
}

// '@' with a position: each '@' replaces the name by the text in that cell of its variable.
std::string IndirectIndexName(std::string_view varname, int col, int row) {
  std::size_t ats = varname.find_first_not_of('@');
  if (ats == std::string_view::npos) ats = varname.size();
  std::string name(varname.substr(ats));
  for (std::size_t i = 0; i < ats; ++i) name = CellText(name, col, row);
  return name;
}

void PutChecked(std::string_view varname, Data* newdata, bool checked) {
  if (!variabletables) return;
  UpperName upper;
  ResolveName(upper, varname, kPutTableMessage);
  if (checked && SandboxProtectsName(upper.view())) return;
  PutIn(SelectFor(upper.view()), upper.view(), newdata);
}

// Steps 1 to 4 of a position check: a single whole number within 32 bits.
bool PositionNumber(const Data* position, int* out) {
  if (!position || position->rows > 1 || position->cols > 1) return false;
  const std::string& text = position->first();
  double number = 0;
  int code = ReadNumberText(text, &number);
  if (code < 0 || code == kParseTooBig || !IsLongTest(number)) return false;
  *out = static_cast<int>(number);
  return true;
}

}  // namespace

bool SandboxProtectsName(std::string_view uppername) {
  if (!core_services.in_sandbox || !core_services.in_sandbox()) return false;
  return uppername == "#KUDREAD" || uppername == "#KUDWRITE" || uppername == "#KUDPARENT" ||
         uppername == "#KUDFILENAME" || uppername == "#KUDRETURN";
}

Variable::Variable(Variable&& other) noexcept
    : name(std::move(other.name)), vardata(std::exchange(other.vardata, nullptr)) {}

Variable& Variable::operator=(Variable&& other) noexcept {
  if (this != &other) {
    if (vardata) DataUnsetVarPointer(vardata, "VariableFree");
    name = std::move(other.name);
    vardata = std::exchange(other.vardata, nullptr);
  }
  return *this;
}

Variable::~Variable() {
  if (vardata) DataUnsetVarPointer(vardata, "VariableFree");
}

// A value another variable owns is copied; a missing one becomes the empty text.
static Data* OwnableValue(Data* data) {
  if (!data) return DataCreateText();
  return data->variablepointer ? DataCopy(data) : data;
}

Variable VariableCreate(std::string_view name, Data* data) {
  Variable var;
  var.name = GetUpperString(name);
  var.vardata = OwnableValue(data);
  DataSetVarPointer(var.vardata);
  return var;
}

int VariableReplaceData(Variable* var, Data* data) {
  if (var->vardata == data) return 1;
  Data* stored = OwnableValue(data);
  DataSetVarPointer(stored);
  Data* old = std::exchange(var->vardata, stored);
  if (old) DataUnsetVarPointer(old, "VariableReplaceData");
  return 1;
}

VariableTable* VariableTableCreate() { return new VariableTable(); }

int VariableTableFree(VariableTable* deletetable) {
  delete deletetable;
  return 1;
}

Data* VariableTableGetData(VariableTable* table, std::string_view inputvarname, const char* debug) {
  if (!table) exit_message("Error - Variable Table Is Not Initialized - VariableTableGetData");
  UpperName upper;
  LookupUpper(upper, inputvarname);
  auto it = FindIn(table, upper.view());
  if (it == table->myvars.end()) return DataCreateError(debug);
  return MoveToFront(table, it)->vardata;
}

int VariableTableDefinedp(VariableTable* table, std::string_view inputvarname) {
  if (!table) exit_message("Error - Variable Table Is Not Initialized - VariableTableGetData");
  UpperName upper;
  LookupUpper(upper, inputvarname);
  return FindVariable(table, upper.view()) ? 1 : 0;
}

int VariableTablePutData(VariableTable* table, std::string_view inputname, Data* newdata) {
  if (!table) exit_message("Error - Variable Table Is Not Initialized - VariableTablePutData");
  if (inputname.size() >= kVariableNameSize)
    exit_message(Fmt("Variable Name %s is too long.  Max Length = %d", FileNameInMessage(Excerpt(inputname)).c_str(),
                     static_cast<int>(kVariableNameSize)));
  UpperName upper;
  CopyUpper(upper, inputname);
  PutIn(table, upper.view(), newdata);
  return 1;
}

Data* VariableTableGetIndexData(VariableTable* vartable, std::string_view name, int col, int row) {
  Data* value = VariableTableGetData(vartable, name, "VariableTableGetIndexData");
  Data* cell = DataGetIndexData(value, col, row, "VariableTableGetIndexData");
  DataFreeIfNecessary(value, "VariableTableGetIndexData");
  return cell;
}

void VariableTablePutIndexData(VariableTable* vartable, std::string_view name, int col, int row, const Data* data) {
  Data* value = VariableTableGetData(vartable, name, "VariableTablePutIndexData");
  // An image has no cells: the write is dropped rather than mixing cells into it.
  if (value->type != DATA_TEXT) return;
  DataPutIndexData(value, col, row, data);
  if (!value->variablepointer) VariableTablePutData(vartable, name, value);
}

void VariableTablePutVariable(VariableTable* vartable, Variable&& var) { AddVariable(vartable, std::move(var)); }

namespace {

// Emptied scopes kept for the next call: every user-function call pushes one.
std::vector<std::unique_ptr<VariableTable>>& spare_tables = *new std::vector<std::unique_ptr<VariableTable>>();
constexpr std::size_t kSpareTables = 16;

}  // namespace

void PushVariableTable() {
  if (spare_tables.empty()) {
    scope_stack.push_back(std::make_unique<VariableTable>());
  } else {
    scope_stack.push_back(std::move(spare_tables.back()));
    spare_tables.pop_back();
  }
  SyncScopePointers();
}

void PopVariableTable() {
  if (scope_stack.empty()) return;
  std::unique_ptr<VariableTable> top = std::move(scope_stack.back());
  scope_stack.pop_back();
  SyncScopePointers();
  top->index.clear();
  top->myvars.clear();
  top->myfunctions.clear();
  if (spare_tables.size() < kSpareTables) spare_tables.push_back(std::move(top));
}

void FreeAllVariableTables() {
  while (!scope_stack.empty()) PopVariableTable();
}

VariableTable* SelectVariableTable(std::string_view varname) {
  if (!variabletables) return nullptr;
  UpperName upper;
  LookupUpper(upper, varname);
  return SelectFor(upper.view());
}

int ScopeCount() { return static_cast<int>(scope_stack.size()); }

VariableTable* ScopeAt(int k) {
  if (k < 0 || k >= ScopeCount()) return nullptr;
  return scope_stack[scope_stack.size() - 1 - static_cast<std::size_t>(k)].get();
}

void InstallVariableTables(std::vector<std::unique_ptr<VariableTable>>&& tables) {
  FreeAllVariableTables();
  for (std::size_t i = tables.size(); i-- > 0;) scope_stack.push_back(std::move(tables[i]));
  tables.clear();
  SyncScopePointers();
}

// The visible variable's own value when it has the given type, else a new "ERROR".
static Data* GetDataOfType(std::string_view varname, int type, const char* debug) {
  if (!variabletables) return DataCreateError(debug);
  UpperName upper;
  ResolveName(upper, varname, kGetTableMessage);
  Variable* var = Lookup(upper.view());
  if (!var || var->vardata->type != type) return DataCreateError(debug);
  return var->vardata;
}

Data* GetData(std::string_view varname, const char* debug) { return GetDataOfType(varname, DATA_TEXT, debug); }

Data* GetDataGIF(std::string_view varname, const char* debug) { return GetDataOfType(varname, DATA_GIF, debug); }

void PutData(std::string_view varname, Data* newdata) { PutChecked(varname, newdata, true); }

void EnginePutData(std::string_view varname, Data* newdata) { PutChecked(varname, newdata, false); }

void PutDataLocal(std::string_view varname, Data* newdata) {
  if (!variabletables) return;
  UpperName upper;
  varnamecpy(upper, varname);
  if (SandboxProtectsName(upper.view())) return;
  PutIn(variabletables, upper.view(), newdata);
}

Data* GetDataIndex(std::string_view varname, int col, int row, const char* debug) {
  if (!variabletables) return DataCreateError(debug);
  if (!varname.empty() && varname[0] == '@') return GetData(IndirectIndexName(varname, col - 1, row - 1), debug);
  UpperName upper;
  varnamecpy(upper, varname);
  Variable* var = Lookup(upper.view());
  if (!var) return DataCreateError(debug);
  return DataGetIndexData(var->vardata, col - 1, row - 1, debug);
}

void PutDataIndex(std::string_view varname, int col, int row, const Data* newdata) {
  if (!variabletables) return;
  if (!varname.empty() && varname[0] == '@') {
    // The whole value goes to the variable named in the cell; the caller keeps its own.
    Data* copy = DataCopy(newdata);
    PutData(IndirectIndexName(varname, col - 1, row - 1), copy);
    DataFreeIfNecessary(copy, "PutDataIndex");
    return;
  }
  UpperName upper;
  varnamecpy(upper, varname);
  if (SandboxProtectsName(upper.view())) return;
  VariableTablePutIndexData(SelectFor(upper.view()), upper.view(), col - 1, row - 1, newdata);
}

Data* GetDataFromDataIndicies(std::string_view varname, const Data* whichcolumn, const Data* whichrow) {
  int col = 0, row = 0;
  if (!PositionNumber(whichcolumn, &col) || !PositionNumber(whichrow, &row) || col < 1 || row < 1)
    return DataCreateError("GetDataFromDataIndicies");
  return GetDataIndex(varname, col, row, "GetDataFromDataIndicies");
}

int VarTableNameOK(std::string_view varname) {
  if (varname.empty() || varname.size() > 50) return 0;
  auto first_ok = [](unsigned char c) { return IsAsciiAlpha(c) || c == '.' || c == '_'; };
  if (!first_ok(static_cast<unsigned char>(varname[0]))) return 0;
  for (char c : varname.substr(1))
    if (!first_ok(static_cast<unsigned char>(c)) && !IsAsciiDigit(static_cast<unsigned char>(c))) return 0;
  return 1;
}
