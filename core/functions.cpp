/*
 * Builds user-function records and keeps them in a variable table's list. FunctionCreate checks
 * the name lists and hands back a record that the caller owns; PutFunction passes it to the table
 * named by lastvariabletable, replacing an earlier function of that name, and GetFunction and
 * IsFunction search the same table. Names are cut to a fixed length and upper-cased when stored,
 * and lookups cut theirs alike, so overlong names still match.
 */
#include "core/functions.h"

#include <algorithm>
#include <memory>
#include <set>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"

namespace {

// The names of one list; a single empty cell is no names at all.
std::vector<std::string> NameList(const Data* list, std::string_view functionname, const char* missingmessage) {
  std::vector<std::string> names;
  // A list that is not text also counts as no names. Past this check an empty cell is an error
  // that ends the run, as in a list of "a", "" and "b".
  if (!list || list->type != DATA_TEXT || (list->rows == 1 && list->cell(0, 0).empty())) return names;
  for (int row = 0; row < list->rows; ++row) {
    const std::string& name = list->cell(0, row);
    if (name.empty()) exit_message(Fmt(missingmessage, FileNameInMessage(functionname).c_str()));
    names.push_back(name);
  }
  return names;
}

// The part of a name that a function is known by.
std::string_view FunctionKey(std::string_view name) { return name.substr(0, kVariableNameSize - 1); }

// The name as it is stored: its key, upper-cased.
std::string FunctionName(std::string_view name) { return GetUpperString(FunctionKey(name)); }

}  // namespace

Function* FunctionCreate(std::string_view name, const Data* params, const Data* locals, std::string_view code) {
  auto function = std::make_unique<Function>();
  function->paramlist = NameList(params, name, "Function %s is missing a variable declaration in parameter list");
  function->locallist = NameList(locals, name, "Function %s is missing a variable declaration in local list");
  if (!function->paramlist.empty() && !function->locallist.empty()) {
    // Compared upper-cased, so a parameter "Total" and a local "TOTAL" clash. With either list
    // empty no clash is possible and the set is not built.
    std::set<std::string> upper;
    for (const std::string& param : function->paramlist) upper.insert(GetUpperString(param));
    for (const std::string& local : function->locallist)
      if (upper.count(GetUpperString(local)))
        exit_message(Fmt("Function %s has a duplicate variable", FileNameInMessage(name).c_str()));
  }
  function->name = FunctionName(name);
  function->code.assign(code);
  return function.release();
}

Function* VariableTableFindFunction(VariableTable* table, std::string_view name) {
  if (!table) return nullptr;
  // Stored names are upper-cased: a comparison that ignores case needs no upper-cased copy of
  // `name`, and every call looks its function up.
  std::string_view key = FunctionKey(name);
  for (const auto& function : table->myfunctions)
    if (EqualsIgnoreCase(function->name, key)) return function.get();
  return nullptr;
}

int VariableTableDefineFunction(VariableTable* table, Function* newfunction) {
  // Ownership is taken before the checks, so the record is freed even when the call returns 0; the
  // caller must not use it afterwards in that case.
  std::unique_ptr<Function> owned(newfunction);
  if (!table || !owned) return 0;
  owned->name = FunctionName(owned->name);
  // The comparison is exact, which works because both names are in stored form. Pointers to the
  // replaced function become invalid here.
  std::erase_if(table->myfunctions, [&](const auto& function) { return function->name == owned->name; });
  table->myfunctions.push_back(std::move(owned));
  return 1;
}

// The table takes ownership and keeps the name as it stands. It should already be in stored form,
// or a later VariableTableDefineFunction will not recognise it as the same function.
void VariableTablePutFunction(VariableTable* vartable, Function* function) {
  vartable->myfunctions.emplace_back(function);
}

int PutFunction(Variables& vars, Function* function) {
  return VariableTableDefineFunction(vars.lastvariabletable, function);
}

Function* GetFunction(Variables& vars, std::string_view name) {
  return VariableTableFindFunction(vars.lastvariabletable, name);
}

Data* IsFunction(Variables& vars, const Data* functionname) {
  return DataCreateBool(functionname && GetFunction(vars, functionname->first()) != nullptr);
}
