// Variables, variable tables and the scope stack, with lookup and assignment by name.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/functions.h"

class ImageRecordReader;
struct Data;

// Names are stored upper-cased and have fewer than this many characters.
constexpr std::size_t kVariableNameSize = 100;

// How a value grown in place by the assignment that replaces it was before: its shape and the
// length of its first cell.
struct GrowthMark {
  bool pending = false;
  int rows = 0;
  int cols = 0;
  std::size_t firstlength = 0;
};

// One named variable; it owns its value (the value's variablepointer is 1).
struct Variable {
  std::string name;
  Data* vardata = nullptr;
  GrowthMark growth;  // pending while an assignment grows vardata in place

  Variable() = default;
  Variable(Variable&& other) noexcept;
  Variable& operator=(Variable&& other) noexcept;
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;
  ~Variable();  // drops the value (freed unless held)
};

// One scope. Both lists keep their head (most recently used variable, latest function) last.
struct VariableTable {
  std::vector<std::unique_ptr<Function>> myfunctions;
  std::list<Variable> myvars;
  std::list<Variable> spare;  // emptied records of earlier variables, for new ones (no value)
  // The variables by name, once the scope holds many: a lookup then costs no walk of the list.
  std::unordered_map<std::string_view, std::list<Variable>::iterator> index;
};

// Where a name's visible variable was found, kept by the name's reader so that the next read
// neither upper-cases nor looks up the name: it stands while the scopes' generation is the one
// it was found in.
struct NameSlot {
  std::uint64_t generation = 0;
  VariableTable* table = nullptr;
  std::list<Variable>::iterator it;
};

// The scope stack: [0] is the global scope, the last entry the innermost. The generation names
// the stack's state as far as resolving names goes; a scope pushed or a variable added makes a
// new one. A pop brings back the generation from before its push when the scopes visible then
// have gained no variable since, so the names the caller resolved stand after a call.
struct ScopeStack {
  std::vector<std::unique_ptr<VariableTable>> tables;
  // For each scope, the generation before its push; 0 once a variable was added to a scope
  // visible then.
  std::vector<std::uint64_t> before;
  std::uint64_t generation = 1;
  std::uint64_t newest = 1;  // the last generation handed out: a new one is always above
};

// The run's variables.
struct Variables {
  VariableTable* variabletables = nullptr;     // the innermost scope; null without scopes
  VariableTable* lastvariabletable = nullptr;  // the global scope (user functions live there)
  ScopeStack scopes;                           // every scope, owned
  // Emptied scopes kept for the next call: every user-function call pushes one.
  std::vector<std::unique_ptr<VariableTable>> spare_tables;
  // Scopes dropped at the run's end without freeing their values (the exit does that).
  std::vector<std::unique_ptr<VariableTable>> dropped_tables;
  // The run's sandbox switch (nonzero while a sub-application's sandbox is on), which the files
  // part holds; the run links it. Null: never in a sandbox.
  const int* sandbox_on = nullptr;
  // Reads the image values of a session's variable file (core/variable_file.h); the run links
  // the images layer's. Null: an image record is damage.
  ImageRecordReader* image_records = nullptr;
};

// True when a script-level write of this upper-cased name must have no effect: inside a
// sandbox, scripts cannot change the variables that hold the sandbox and its way back.
bool SandboxProtectsName(const Variables& vars, std::string_view uppername);

// Growth in place. True when `value` is the own text value of the variable that an assignment
// to `varname` writes, and one hold of the expression is all else that has it: the caller may
// then change the value in place (s = CONCAT(s, x) appends to s's own text). The variable notes
// how the value was; until the value is assigned back, a read of the variable by name gets a
// copy of the value as it was.
// `slot`, where given, is the name's slot of its readers: while it stands, no search is needed.
bool BeginGrowth(Variables& vars, std::string_view varname, Data* value, NameSlot* slot = nullptr);
// A new copy of the variable's value as it was before its growth began.
Data* ValueBeforeGrowth(const Variable& var);

// Records.
int VariableReplaceData(Variable* var, Data* data);

// One table, by name.
Data* VariableTableGetData(VariableTable* table, std::string_view inputvarname);
int VariableTableDefinedp(VariableTable* table, std::string_view inputvarname);
int VariableTablePutData(Variables& vars, VariableTable* table, std::string_view inputname, Data* newdata);
void VariableTablePutIndexData(Variables& vars, VariableTable* vartable, std::string_view name, int col, int row,
                               const Data* data);  // 0-based
// Puts the record at the head of the list of a table not yet in the scope stack, without a lookup
// (session file reader).
void VariableTablePutVariable(VariableTable* vartable, Variable&& var);

// The scope stack.
void PushVariableTable(Variables& vars);
void PopVariableTable(Variables& vars);
void FreeAllVariableTables(Variables& vars);
// The request is over: the scopes are gone as after FreeAllVariableTables, but their values are
// left for the process's exit instead of being freed one by one.
void DropAllVariableTables(Variables& vars);
int ScopeCount(const Variables& vars);
// Scope k counted from the innermost (0) outward; null outside the stack.
VariableTable* ScopeAt(const Variables& vars, int k);
// Replaces the whole stack; tables[0] becomes the innermost scope.
void InstallVariableTables(Variables& vars, std::vector<std::unique_ptr<VariableTable>>&& tables);

// By name as scripts use it: '@' indirection, 1-based positions.
Data* GetData(Variables& vars, std::string_view varname);
// The first cell of a variable as text: "ERROR" when it is unset or a picture, empty when its
// table is.
std::string GetFirstCell(Variables& vars, std::string_view varname);
Data* GetDataGIF(Variables& vars, std::string_view varname);
void PutData(Variables& vars, std::string_view varname, Data* newdata);
// GetData and PutData through the name's slot.
Data* GetDataSlot(Variables& vars, std::string_view varname, NameSlot& slot);
// The variable a standing slot holds, with any unfinished growth settled; null when the slot is
// stale (the caller then goes by name).
Variable* GetVariableSlot(Variables& vars, const NameSlot& slot);
void PutDataSlot(Variables& vars, std::string_view varname, NameSlot& slot, Data* newdata);
// The engine's own write: passes the sandbox check.
void EnginePutData(Variables& vars, std::string_view varname, Data* newdata);
void PutDataLocal(Variables& vars, std::string_view varname, Data* newdata);
// Cells by 1-based position; through the name's slot when one is given.
Data* GetDataIndex(Variables& vars, std::string_view varname, int col, int row, NameSlot* slot = nullptr);
void PutDataIndex(Variables& vars, std::string_view varname, int col, int row, const Data* newdata,
                  NameSlot* slot = nullptr);
Data* GetDataFromDataIndicies(Variables& vars, std::string_view varname, const Data* whichcolumn, const Data* whichrow,
                              NameSlot* slot = nullptr);
Data* VarTableIncVar(Variables& vars, std::string_view varname, Data* step, NameSlot* slot = nullptr);
Data* VarTableIncVarIndex(Variables& vars, std::string_view varname, Data* columnindex, Data* rowindex, Data* step);
int VarTableNameOK(std::string_view varname);
