// Counter steps of FOR loops: a variable or one of its cells raised by a step.
#include "core/data.h"
#include "core/variables.h"
#include "library/operators.h"
#include "library/table_cells.h"

Data* VarTableIncVar(Variables& vars, std::string_view varname, Data* step, NameSlot* slot) {
  Data* value = slot ? GetDataSlot(vars, varname, *slot) : GetData(vars, varname);
  Data* sum = Plus(value, step);
  DataFreeIfNecessary(value);
  if (slot)
    PutDataSlot(vars, varname, *slot, sum);
  else
    PutData(vars, varname, sum);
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
