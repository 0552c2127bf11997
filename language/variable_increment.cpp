// Counter steps of FOR loops: a variable or one of its cells raised by a step.
#include "core/data.h"
#include "core/variables.h"
#include "library/operators.h"
#include "library/table_cells.h"

namespace {

// The step by name: the general path, also where the slot is stale.
Data* IncByName(Variables& vars, std::string_view varname, Data* step, NameSlot* slot) {
  Data* value = slot ? GetDataSlot(vars, varname, *slot) : GetData(vars, varname);
  Data* sum = Plus(value, step);
  DataFreeIfNecessary(value);
  if (slot) PutDataSlot(vars, varname, *slot, sum);
  else PutData(vars, varname, sum);
  return sum;
}

// A counter's value that only its variable has may take the step in place: nothing else can
// see the change, and the memo of its number answers by the text it was kept for.
bool OwnedOnly(const Data* value) {
  return value->type == DATA_TEXT && value->variablepointer == 1 && value->temporarycounter == 0;
}

}  // namespace

Data* VarTableIncVar(Variables& vars, std::string_view varname, Data* step, NameSlot* slot) {
  Variable* var = slot ? GetVariableSlot(vars, *slot) : nullptr;
  if (!var) return IncByName(vars, varname, step, slot);
  // The slot found the variable: it is read and written without a second look-up.
  bool writable = !SandboxProtectsName(vars, var->name);
  if (writable && OwnedOnly(var->vardata) && PlusWholeNumbersInto(var->vardata, step)) return var->vardata;
  Data* value = var->vardata->type == DATA_TEXT ? var->vardata : DataCreateError();
  Data* sum = Plus(value, step);
  DataFreeIfNecessary(value);
  if (writable) VariableReplaceData(var, sum);
  return sum;
}

Data* VarTableIncVarIndex(Variables& vars, std::string_view varname, Data* columnindex, Data* rowindex, Data* step) {
  Data* value = GetData(vars, varname);
  DataSetTempPointer(value);
  Data* cell = GetItem(value, columnindex, rowindex);
  Data* sum = Plus(cell, step);
  DataFreeIfNecessary(cell);
  Data* table = PutItem(value, columnindex, rowindex, sum);
  PutData(vars, varname, table);
  DataFreeIfNecessary(table);
  DataUnsetTempPointer(value);
  return sum;
}
