#include "language/expression_holds.h"

#include <vector>

#include "core/data.h"

namespace {

constexpr const char* kLabel = "expression";

// One entry per hold; a value read twice in one expression has two.
struct ExpressionHolds {
  std::vector<Data*> held;
};

ExpressionHolds holds;

bool TakeEntry(Data* value) {
  for (std::size_t i = holds.held.size(); i-- > 0;) {
    if (holds.held[i] == value) {
      holds.held.erase(holds.held.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool HasEntry(const Data* value) {
  for (const Data* entry : holds.held)
    if (entry == value) return true;
  return false;
}

void Hold(Data* value) {
  DataSetTempPointer(value, kLabel);
  holds.held.push_back(value);
}

}  // namespace

Data* ExprValue(Data* value) {
  if (value && value->variablepointer) Hold(value);
  return value;
}

void ExprKeep(Data* value) {
  if (value && !HasEntry(value)) Hold(value);
}

void ExprRelease(Data* value) {
  if (!value) return;
  if (TakeEntry(value)) DataUnsetTempPointer(value, kLabel);
  else DataFreeIfNecessary(value, kLabel);
}

Data* ExprResult(Data* result, std::initializer_list<Data*> args) {
  bool passed = false;
  for (Data* arg : args) {
    if (arg == result && !passed) {
      passed = true;
      continue;
    }
    ExprRelease(arg);
  }
  return passed ? result : ExprValue(result);
}

void ExprDropAllHolds() {
  std::vector<Data*> left;
  left.swap(holds.held);
  for (Data* value : left) DataUnsetTempPointer(value, kLabel);
}

int ExprHoldCount() { return static_cast<int>(holds.held.size()); }
