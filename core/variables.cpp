#include "core/variables.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/number_model.h"

namespace {

void NewGeneration(ScopeStack& scopes) { scopes.generation = ++scopes.newest; }

void SyncScopePointers(Variables& vars) {
  ScopeStack& scopes = vars.scopes;
  vars.variabletables = scopes.tables.empty() ? nullptr : scopes.tables.back().get();
  vars.lastvariabletable = scopes.tables.empty() ? nullptr : scopes.tables.front().get();
}

// The stack was replaced as a whole: no earlier state comes back.
void ResetScopes(Variables& vars) {
  vars.scopes.before.assign(vars.scopes.tables.size(), 0);
  NewGeneration(vars.scopes);
  SyncScopePointers(vars);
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
void LookupUpper(UpperName& out, std::string_view name) { CopyUpper(out, name.substr(0, kVariableNameSize - 1)); }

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
    if (table->index.empty()) {
      table->index.reserve(vars.size());
      for (auto it = vars.begin(); it != vars.end(); ++it) table->index[it->name] = it;
    }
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
  // Mostly the variable read is the one read last: it is at the head already.
  if (std::next(it) != table->myvars.end()) table->myvars.splice(table->myvars.end(), table->myvars, it);
  return &*it;
}

// The value a variable stores, marked as its own: a value another variable owns is copied, a
// missing one becomes the empty text.
Data* OwnedValue(Data* data) {
  Data* stored = !data ? DataCreateText() : data->variablepointer ? DataCopy(data) : data;
  DataSetVarPointer(stored);
  return stored;
}

// A new empty record at the head of the list, in a node the scope kept from its last use if it
// has one.
Variable& NewRecord(VariableTable* table) {
  if (table->spare.empty()) table->myvars.emplace_back();
  else table->myvars.splice(table->myvars.end(), table->spare, table->spare.begin());
  return table->myvars.back();
}

// The head record, named now, goes into the index.
void IndexHead(VariableTable* table) {
  if (!table->index.empty()) {
    auto last = std::prev(table->myvars.end());
    table->index[last->name] = last;
  }
}

// A new variable of the upper-cased name in `table`, storing `data` as its own (OwnedValue). A
// variable added to a scope of the stack can make a resolved name stale. The states below the
// innermost scope see only the outer scopes: one of those gaining a variable changes them too.
void VariableCreate(Variables& vars, VariableTable* table, std::string_view upper, Data* data) {
  Data* stored = OwnedValue(data);
  NewGeneration(vars.scopes);
  if (table != vars.variabletables) std::fill(vars.scopes.before.begin(), vars.scopes.before.end(), 0);
  Variable& var = NewRecord(table);
  var.name.assign(upper);
  var.vardata = stored;
  IndexHead(table);
}

// The scope an upper-cased name belongs to: the innermost only where it is defined.
VariableTable* SelectFor(const Variables& vars, std::string_view upper) {
  if (vars.variabletables == vars.lastvariabletable || FindVariable(vars.variabletables, upper))
    return vars.variabletables;
  return vars.lastvariabletable;
}

// A variable whose value an unfinished assignment grows is read as it was before.
Variable* Settled(Variable* var) {
  if (var->growth.pending) VariableReplaceData(var, ValueBeforeGrowth(*var));
  return var;
}

// Where a name was found, for the next look-up through `slot`.
Variable* Found(const Variables& vars, VariableTable* table, VariableList::iterator it, NameSlot* slot) {
  if (slot) *slot = NameSlot{vars.scopes.generation, table, it};
  return MoveToFront(table, it);
}

// Inside a sandbox the caller's way back holds the caller's session key: page code finds no such
// variable, however it names it. The engine reads it on the way back, after leaving the sandbox.
bool SandboxOn(const Variables& vars) { return vars.sandbox_on && *vars.sandbox_on != 0; }

bool SandboxHidesName(const Variables& vars, std::string_view upper) {
  return !upper.empty() && upper[0] == '#' && upper == "#KUDPARENT" && SandboxOn(vars);
}

// The visible variable of an upper-cased name, moved to the front of its list, any unfinished
// growth left as it is: a write replaces the value, so settling it first would copy for nothing.
// It is the variable a write by name replaces (SelectFor). A hidden name is never found, so no
// slot ever leads to it.
Variable* Locate(const Variables& vars, std::string_view upper, NameSlot* slot) {
  if (!vars.variabletables || SandboxHidesName(vars, upper)) return nullptr;
  VariableTable* table = vars.variabletables;
  if (table != vars.lastvariabletable) {
    auto it = FindIn(table, upper);
    if (it != table->myvars.end()) return Found(vars, table, it, slot);
  }
  table = vars.lastvariabletable;
  auto it = FindIn(table, upper);
  return it != table->myvars.end() ? Found(vars, table, it, slot) : nullptr;
}

// The visible variable of an upper-cased name, settled for reading.
Variable* Lookup(const Variables& vars, std::string_view upper, NameSlot* slot = nullptr) {
  Variable* var = Locate(vars, upper, slot);
  return var ? Settled(var) : nullptr;
}

// The variable a slot holds, moved to the front of its list; null when the slot is stale.
Variable* FromSlot(const Variables& vars, const NameSlot& slot) {
  if (slot.generation != vars.scopes.generation) return nullptr;
  return MoveToFront(slot.table, slot.it);
}

void PutIn(Variables& vars, VariableTable* table, std::string_view upper, Data* newdata) {
  auto it = FindIn(table, upper);
  if (it != table->myvars.end()) {
    VariableReplaceData(MoveToFront(table, it), newdata);
    return;
  }
  VariableCreate(vars, table, upper, newdata);
}

constexpr const char* kGetTableMessage = "GetData of %s produced a table for a variable name";
constexpr const char* kPutTableMessage = "PutData of %s produced a table for a variable name";

// Resolves leading '@'s into the upper-cased target name. Each '@' reads the name after it as
// GetData does and takes that one-cell value's text as the next name, so '@@' is indirection
// twice; `tablemessage` reports a table at the outermost step.
void ResolveName(const Variables& vars, UpperName& out, std::string_view varname, const char* tablemessage) {
  std::size_t ats = 0;
  while (ats < varname.size() && varname[ats] == '@') ++ats;
  varnamecpy(out, varname.substr(ats));
  for (std::size_t step = 1; step <= ats; ++step) {
    Variable* var = Lookup(vars, out.view());
    const Data* value = var && var->vardata->type == DATA_TEXT ? var->vardata : nullptr;
    if (value && (value->rows > 1 || value->cols > 1)) {
      std::string_view written = varname.substr(ats - step);
      exit_message(Fmt(step == ats ? tablemessage : kGetTableMessage, FileNameInMessage(written).c_str()));
    }
    varnamecpy(out, value ? std::string_view(value->first()) : std::string_view("ERROR"));
  }
}

// The text of cell (col, row), 0-based, of the visible variable; "ERROR" when it is missing.
std::string CellText(const Variables& vars, std::string_view name, int col, int row) {
  UpperName upper;
  varnamecpy(upper, name);
  Variable* var = Lookup(vars, upper.view());
  return var ? DataGetIndex(var->vardata, col, row) : std::string("ERROR");
}

// '@' with a position: each '@' replaces the name by the text in that cell of its variable.
std::string IndirectIndexName(const Variables& vars, std::string_view varname, int col, int row) {
  std::size_t ats = varname.find_first_not_of('@');
  if (ats == std::string_view::npos) ats = varname.size();
  std::string name(varname.substr(ats));
  for (std::size_t i = 0; i < ats; ++i) name = CellText(vars, name, col, row);
  return name;
}

void PutChecked(Variables& vars, std::string_view varname, Data* newdata, bool checked) {
  if (!vars.variabletables) return;
  UpperName upper;
  ResolveName(vars, upper, varname, kPutTableMessage);
  if (checked && SandboxProtectsName(vars, upper.view())) return;
  PutIn(vars, SelectFor(vars, upper.view()), upper.view(), newdata);
}

// Steps 1 to 4 of a position check: a single whole number within 32 bits.
bool PositionNumber(const Data* position, int* out) {
  if (!position || position->rows > 1 || position->cols > 1) return false;
  double number = 0;
  int code = DataReadNumber(position, &number);
  if (code < 0 || code == kParseTooBig || !IsLongTest(number)) return false;
  *out = static_cast<int>(number);
  return true;
}

}  // namespace

bool SandboxProtectsName(const Variables& vars, std::string_view uppername) {
  // Every protected name starts with '#': most writes are let through at once.
  if (uppername.empty() || uppername[0] != '#') return false;
  if (!SandboxOn(vars)) return false;
  return uppername == "#KUDREAD" || uppername == "#KUDWRITE" || uppername == "#KUDPARENT" ||
         uppername == "#KUDFILENAME" || uppername == "#KUDRETURN";
}

Variable::Variable(Variable&& other) noexcept
    : name(std::move(other.name)),
      vardata(std::exchange(other.vardata, nullptr)),
      growth(std::exchange(other.growth, GrowthMark{})) {}

Variable& Variable::operator=(Variable&& other) noexcept {
  if (this != &other) {
    if (vardata) DataUnsetVarPointer(vardata);
    name = std::move(other.name);
    vardata = std::exchange(other.vardata, nullptr);
    growth = std::exchange(other.growth, GrowthMark{});
  }
  return *this;
}

Variable::~Variable() {
  if (vardata) DataUnsetVarPointer(vardata);
}

int VariableReplaceData(Variable* var, Data* data) {
  var->growth = GrowthMark{};
  if (var->vardata == data) return 1;
  Data* old = std::exchange(var->vardata, OwnedValue(data));
  if (old) DataUnsetVarPointer(old);
  return 1;
}

bool BeginGrowth(Variables& vars, std::string_view varname, Data* value, NameSlot* slot) {
  // An indirect name is resolved by the assignment itself, with its messages in their order.
  if (!vars.variabletables || !value || value->type != DATA_TEXT || value->variablepointer != 1 ||
      value->temporarycounter != 1 || value->text.empty() || varname.empty() || varname[0] == '@' ||
      varname.size() >= kVariableNameSize)
    return false;
  Variable* var = slot ? FromSlot(vars, *slot) : nullptr;
  if (!var) {
    UpperName upper;
    CopyUpper(upper, varname);
    var = FindVariable(SelectFor(vars, upper.view()), upper.view());
  }
  if (!var || SandboxProtectsName(vars, var->name) || var->vardata != value) return false;
  if (!var->growth.pending) var->growth = GrowthMark{true, value->rows, value->cols, value->text[0].size()};
  return true;
}

Data* ValueBeforeGrowth(const Variable& var) {
  const GrowthMark& mark = var.growth;
  Data* before = DataToSubDataNew(var.vardata, 1, mark.cols, 1, mark.rows);
  if (!before->text.empty() && before->text[0].size() > mark.firstlength) before->text[0].resize(mark.firstlength);
  return before;
}

Data* VariableTableGetData(VariableTable* table, std::string_view inputvarname) {
  if (!table) exit_message("Error - Variable Table Is Not Initialized - VariableTableGetData");
  UpperName upper;
  LookupUpper(upper, inputvarname);
  auto it = FindIn(table, upper.view());
  if (it == table->myvars.end()) return DataCreateError();
  return Settled(MoveToFront(table, it))->vardata;
}

int VariableTableDefinedp(VariableTable* table, std::string_view inputvarname) {
  if (!table) exit_message("Error - Variable Table Is Not Initialized - VariableTableGetData");
  UpperName upper;
  LookupUpper(upper, inputvarname);
  return FindVariable(table, upper.view()) ? 1 : 0;
}

int VariableTablePutData(Variables& vars, VariableTable* table, std::string_view inputname, Data* newdata) {
  if (!table) exit_message("Error - Variable Table Is Not Initialized - VariableTablePutData");
  if (inputname.size() >= kVariableNameSize)
    exit_message(Fmt("Variable Name %s is too long.  Max Length = %d", FileNameInMessage(Excerpt(inputname)).c_str(),
                     static_cast<int>(kVariableNameSize)));
  UpperName upper;
  CopyUpper(upper, inputname);
  PutIn(vars, table, upper.view(), newdata);
  return 1;
}

void VariableTablePutIndexData(Variables& vars, VariableTable* vartable, std::string_view name, int col, int row,
                               const Data* data) {
  Data* value = VariableTableGetData(vartable, name);
  // An image has no cells: the write is dropped rather than mixing cells into it.
  if (value->type != DATA_TEXT) return;
  DataPutIndexData(value, col, row, data);
  if (!value->variablepointer) VariableTablePutData(vars, vartable, name, value);
}

void VariableTablePutVariable(VariableTable* vartable, Variable&& var) {
  NewRecord(vartable) = std::move(var);
  IndexHead(vartable);
}

namespace {
constexpr std::size_t kSpareTables = 16;
// Nodes a popped scope keeps for the variables of its next use (a call's parameters and locals).
constexpr std::size_t kSpareVariables = 16;

// Empties a popped scope; its values go as its variables' would.
void ClearTable(VariableTable& table) {
  table.index.clear();
  for (Variable& var : table.myvars) {
    if (Data* value = std::exchange(var.vardata, nullptr)) DataUnsetVarPointer(value);
    var.growth = GrowthMark{};
  }
  auto kept =
      std::next(table.myvars.begin(),
                static_cast<std::ptrdiff_t>(std::min(table.myvars.size(), kSpareVariables - table.spare.size())));
  table.spare.splice(table.spare.end(), table.myvars, table.myvars.begin(), kept);
  table.myvars.clear();
  table.myfunctions.clear();
}
}  // namespace

void PushVariableTable(Variables& vars) {
  auto& spare_tables = vars.spare_tables;
  if (spare_tables.empty()) {
    vars.scopes.tables.push_back(std::make_unique<VariableTable>());
  } else {
    vars.scopes.tables.push_back(std::move(spare_tables.back()));
    spare_tables.pop_back();
  }
  vars.scopes.before.push_back(vars.scopes.generation);
  NewGeneration(vars.scopes);
  SyncScopePointers(vars);
}

void PopVariableTable(Variables& vars) {
  ScopeStack& scopes = vars.scopes;
  auto& tables = scopes.tables;
  if (tables.empty()) return;
  assert(scopes.before.size() == tables.size());  // one generation a scope
  std::unique_ptr<VariableTable> top = std::move(tables.back());
  tables.pop_back();
  std::uint64_t before = scopes.before.back();
  scopes.before.pop_back();
  if (before != 0 && !tables.empty()) scopes.generation = before;
  else NewGeneration(scopes);
  SyncScopePointers(vars);
  ClearTable(*top);
  if (vars.spare_tables.size() < kSpareTables) vars.spare_tables.push_back(std::move(top));
}

void FreeAllVariableTables(Variables& vars) {
  while (!vars.scopes.tables.empty()) PopVariableTable(vars);
}

void DropAllVariableTables(Variables& vars) {
  // Deliberately not freed: the process ends with the request, and its exit releases them at once.
  for (auto& table : vars.scopes.tables) vars.dropped_tables.push_back(std::move(table));
  vars.scopes.tables.clear();
  ResetScopes(vars);
}

int ScopeCount(const Variables& vars) { return static_cast<int>(vars.scopes.tables.size()); }

VariableTable* ScopeAt(const Variables& vars, int k) {
  if (k < 0 || k >= ScopeCount(vars)) return nullptr;
  return vars.scopes.tables[vars.scopes.tables.size() - 1 - static_cast<std::size_t>(k)].get();
}

void InstallVariableTables(Variables& vars, std::vector<std::unique_ptr<VariableTable>>&& tables) {
  FreeAllVariableTables(vars);
  for (std::size_t i = tables.size(); i-- > 0;) vars.scopes.tables.push_back(std::move(tables[i]));
  tables.clear();
  ResetScopes(vars);
}

// The visible variable's own value when it has the given type, else a new "ERROR".
static Data* GetDataOfType(const Variables& vars, std::string_view varname, int type) {
  if (!vars.variabletables) return DataCreateError();
  UpperName upper;
  ResolveName(vars, upper, varname, kGetTableMessage);
  Variable* var = Lookup(vars, upper.view());
  if (!var || var->vardata->type != type) return DataCreateError();
  return var->vardata;
}

Data* GetData(Variables& vars, std::string_view varname) { return GetDataOfType(vars, varname, DATA_TEXT); }

std::string GetFirstCell(Variables& vars, std::string_view varname) {
  Data* value = GetData(vars, varname);
  std::string text = value->first();
  DataFreeIfNecessary(value);
  return text;
}

Variable* GetVariableSlot(Variables& vars, const NameSlot& slot) {
  Variable* var = vars.variabletables ? FromSlot(vars, slot) : nullptr;
  return var ? Settled(var) : nullptr;
}

Data* GetDataSlot(Variables& vars, std::string_view varname, NameSlot& slot) {
  if (!vars.variabletables) return DataCreateError();
  Variable* var = GetVariableSlot(vars, slot);
  if (!var) {
    if (!varname.empty() && varname[0] == '@') return GetData(vars, varname);
    UpperName upper;
    varnamecpy(upper, varname);
    var = Lookup(vars, upper.view(), &slot);
    if (!var) return DataCreateError();
  }
  return var->vardata->type == DATA_TEXT ? var->vardata : DataCreateError();
}

void PutDataSlot(Variables& vars, std::string_view varname, NameSlot& slot, Data* newdata) {
  Variable* var = vars.variabletables ? FromSlot(vars, slot) : nullptr;
  // A stale slot is filled again by the write, so a name only ever written (a loop's `x = r`)
  // skips the look-up from the next pass on. An indirect name and a new variable go by name.
  if (!var && vars.variabletables && !varname.empty() && varname[0] != '@') {
    UpperName upper;
    varnamecpy(upper, varname);
    var = Locate(vars, upper.view(), &slot);
  }
  if (!var) {
    PutData(vars, varname, newdata);
    return;
  }
  if (SandboxProtectsName(vars, var->name)) return;
  VariableReplaceData(var, newdata);
}

Data* GetDataGIF(Variables& vars, std::string_view varname) { return GetDataOfType(vars, varname, DATA_GIF); }

void PutData(Variables& vars, std::string_view varname, Data* newdata) { PutChecked(vars, varname, newdata, true); }

void EnginePutData(Variables& vars, std::string_view varname, Data* newdata) {
  PutChecked(vars, varname, newdata, false);
}

void PutDataLocal(Variables& vars, std::string_view varname, Data* newdata) {
  if (!vars.variabletables) return;
  UpperName upper;
  varnamecpy(upper, varname);
  if (SandboxProtectsName(vars, upper.view())) return;
  PutIn(vars, vars.variabletables, upper.view(), newdata);
}

Data* GetDataIndex(Variables& vars, std::string_view varname, int col, int row, NameSlot* slot) {
  if (!vars.variabletables) return DataCreateError();
  Variable* var = slot ? GetVariableSlot(vars, *slot) : nullptr;
  if (!var) {
    if (!varname.empty() && varname[0] == '@') return GetData(vars, IndirectIndexName(vars, varname, col - 1, row - 1));
    UpperName upper;
    varnamecpy(upper, varname);
    var = Lookup(vars, upper.view(), slot);
    if (!var) return DataCreateError();
  }
  return DataGetIndexData(var->vardata, col - 1, row - 1);
}

void PutDataIndex(Variables& vars, std::string_view varname, int col, int row, const Data* newdata, NameSlot* slot) {
  if (!vars.variabletables) return;
  Variable* var = slot ? GetVariableSlot(vars, *slot) : nullptr;
  if (var) {
    if (SandboxProtectsName(vars, var->name)) return;
  } else {
    if (!varname.empty() && varname[0] == '@') {
      // The whole value goes to the variable named in the cell; the caller keeps its own.
      Data* copy = DataCopy(newdata);
      PutData(vars, IndirectIndexName(vars, varname, col - 1, row - 1), copy);
      DataFreeIfNecessary(copy);
      return;
    }
    UpperName upper;
    varnamecpy(upper, varname);
    if (SandboxProtectsName(vars, upper.view())) return;
    // The visible variable is the one SelectFor picks; a new one is made in the table it picks.
    var = Lookup(vars, upper.view(), slot);
    if (!var) {
      VariableTablePutIndexData(vars, SelectFor(vars, upper.view()), upper.view(), col - 1, row - 1, newdata);
      return;
    }
  }
  // An image has no cells: the write is dropped rather than mixing cells into it.
  if (var->vardata->type == DATA_TEXT) DataPutIndexData(var->vardata, col - 1, row - 1, newdata);
}

Data* GetDataFromDataIndicies(Variables& vars, std::string_view varname, const Data* whichcolumn, const Data* whichrow,
                              NameSlot* slot) {
  int col = 0, row = 0;
  if (!PositionNumber(whichcolumn, &col) || !PositionNumber(whichrow, &row) || col < 1 || row < 1)
    return DataCreateError();
  return GetDataIndex(vars, varname, col, row, slot);
}

int VarTableNameOK(std::string_view varname) {
  if (varname.empty() || varname.size() > 50) return 0;
  auto first_ok = [](unsigned char c) { return IsAsciiAlpha(c) || c == '.' || c == '_'; };
  if (!first_ok(static_cast<unsigned char>(varname[0]))) return 0;
  for (char c : varname.substr(1))
    if (!first_ok(static_cast<unsigned char>(c)) && !IsAsciiDigit(static_cast<unsigned char>(c))) return 0;
  return 1;
}
