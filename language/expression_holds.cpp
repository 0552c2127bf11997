/*
 * Pairs each entry in the list with one temporary hold on the value, so that adding or removing an
 * entry goes with setting or unsetting its hold.
 */
#include "language/expression_holds.h"

#include <vector>

#include "core/data.h"
#include "language/parse_state.h"

namespace {

bool TakeEntry(ExpressionHolds& holds, Data* value) {
  std::vector<Data*>& held = holds.held;
  // Mostly the value read last is let go of first.
  if (!held.empty() && held.back() == value) {
    held.pop_back();
    return true;
  }
  // A value read twice has two entries, and one release takes one of them, the latest.
  for (std::size_t i = held.size(); i-- > 0;) {
    if (held[i] == value) {
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool HasEntry(const ExpressionHolds& holds, const Data* value) {
  for (const Data* entry : holds.held)
    if (entry == value) return true;
  return false;
}

}  // namespace

void ExprHold(Parse& parse, Data* value) {
  DataSetTempPointer(value);
  parse.holds.held.push_back(value);
}

void ExprKeep(Parse& parse, Data* value) {
  if (value && !HasEntry(parse.holds, value)) ExprHold(parse, value);
}

void ExprRelease(Parse& parse, Data* value) {
  if (!value) return;
  // A value without an entry has no hold to unset, so it is freed unless something else has it.
  if (TakeEntry(parse.holds, value)) DataUnsetTempPointer(value);
  else DataFreeIfNecessary(value);
}

void ExprDropAllHolds(Parse& parse) {
  std::vector<Data*> left;
  // The list is emptied before the first value is let go.
  left.swap(parse.holds.held);
  for (Data* value : left) DataUnsetTempPointer(value);
}

int ExprHoldCount(const Parse& parse) { return static_cast<int>(parse.holds.held.size()); }
