// Counter steps of FOR loops: a variable or one of its cells raised by a step.
#include "core/data.h"
#include "core/variables.h"
#include "library/operators.h"
#include "library/table_cells.h"

Data* VarTableIncVar(Variables& vars, std::string_view varname, Data* step) {
  Data* value = GetData(vars, varname, "VarTableIncVar");
  Data* sum = Plus(value, step, "VarTableIncVar");
  DataFreeIfNecessary(value, "VarTableIncVar");
  PutData(vars, varname, sum);
  return sum;
}

Data* VarTableIncVarIndex(Variables& vars, std::string_view varname, Data* columnindex, Data* rowindex, Data* step) {
  Data* value = GetData(vars, varname, "VarTableIncVarIndex");
  DataSetTempPointer(value, "VarTableIncVarIndex");
  Data* cell = GetItem(value, columnindex, rowindex);
  Data* sum = Plus(cell, step, "VarTableIncVarIndex");
  DataFreeIfNecessary(cell, "VarTableIncVarIndex");
  Data* table = PutItem(value, columnindex, rowindex, sum);
  PutData(vars, varname, table);
  DataFreeIfNecessary(table, "VarTableIncVarIndex");
  DataUnsetTempPointer(value, "VarTableIncVarIndex");
  return sum;
}
