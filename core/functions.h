// User-function records and the function registry of the global scope.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Data;
struct VariableTable;
struct Variables;

struct Function {
  std::string name;                    // upper-cased, fewer than 100 characters
  std::vector<std::string> paramlist;  // parameter names as written
  std::vector<std::string> locallist;  // LOCALS names as written
  std::string code;                    // the body text; empty: no body

  int paramnum() const { return static_cast<int>(paramlist.size()); }
  int localnum() const { return static_cast<int>(locallist.size()); }
};

// Builds a record from the grammar's one-column name tables (nullptr or a single empty cell:
// no names); a missing name or a name in both lists ends the run.
Function* FunctionCreate(std::string_view name, const Data* params, const Data* locals, std::string_view code);

// In one table; lookups compare upper-cased names and never reorder.
Function* VariableTableFindFunction(VariableTable* table, std::string_view name);
// Takes the record; an earlier function of the same name is freed.
int VariableTableDefineFunction(VariableTable* table, Function* newfunction);
// Puts the record at the head of the list without a lookup (session file reader).
void VariableTablePutFunction(VariableTable* vartable, Function* function);

// The registry: always the global scope.
int PutFunction(Variables& vars, Function* function);
Function* GetFunction(Variables& vars, std::string_view name);
// ISFUNCTION: new "TRUE" when a user function of the name in the first cell exists.
Data* IsFunction(Variables& vars, const Data* functionname);
