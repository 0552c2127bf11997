#include "language/grow_in_place.h"

#include "core/data.h"
#include "core/variables.h"
#include "language/expression_holds.h"
#include "language/name_pool.h"
#include "language/parse_frames.h"
#include "language/parse_state.h"
#include "library/operators.h"
#include "library/table_join.h"
#include "library/table_text.h"

namespace {

// True when the assignment in progress may change `value` in place: it is the target's own value
// and the expression's hold on it is the only one.
bool GrowsTarget(Variables& vars, Parse& parse, Data* value) {
  const char* target = parse.parsestruct ? parse.parsestruct->assigntarget : nullptr;
  return target && value->variablepointer == 1 && value->temporarycounter == 1 &&
         BeginGrowth(vars, target, value, &SlotOfName(parse, target).slot);
}

}  // namespace

void AssignTarget(Parse& parse, const char* name) {
  if (parse.parsestruct) parse.parsestruct->assigntarget = name;
}

void AssignDone(Parse& parse) {
  if (parse.parsestruct) parse.parsestruct->assigntarget = nullptr;
}

Data* ConcatValue(Variables& vars, Parse& parse, Data* input1, Data* input2) {
  if (!DataIsTable(input1) && GrowsTarget(vars, parse, input1)) return StrCatInto(input1, input2);
  return StrCat(input1, input2);
}

Data* PlusValue(Variables& vars, Parse& parse, Data* input1, Data* input2) {
  if (Data* sum = PlusWholeNumbers(input1, input2)) return sum;
  double a = 0, b = 0;
  PlusKind kind = PlusOperands(input1, input2, &a, &b);
  return kind == PlusKind::kJoin ? ConcatValue(vars, parse, input1, input2) : PlusNumbers(kind, a, b);
}

Data* AppendValue(Variables& vars, Parse& parse, Data* tableinput1, Data* tableinput2) {
  return GrowsTarget(vars, parse, tableinput1) ? AppendInPlace(tableinput1, tableinput2)
                                               : Append(tableinput1, tableinput2);
}

// NAME = Append(NAME, value). The old value is held while Append reads it, so that it outlives
// the assignment that replaces it.
void AppendToVariable(Variables& vars, Parse& parse, const char* name, Data* value) {
  Data* old = GetData(vars, name);
  DataSetTempPointer(old);
  Data* result = BeginGrowth(vars, name, old) ? AppendInPlace(old, value) : Append(old, value);
  PutData(vars, name, result);
  ExprRelease(parse, value);
  if (result != old) DataFreeIfNecessary(result);
  DataUnsetTempPointer(old);
}
