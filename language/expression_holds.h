// The holds an expression in progress keeps on the values it has read.
//
// Reading a variable gives the variable's own value, not a copy. Until the expression is done
// with it, a built-in or a user function evaluated later in the same expression may write that
// variable (the results variables, TAGRESULTS, a FOR counter, any global); the hold (the value's
// temporarycounter) keeps the old value alive until the expression lets go of it. Every value the
// grammar passes from rule to rule goes through these calls; values the actions make and use
// internally are released with DataFreeIfNecessary as before.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/data.h"

struct Parse;

// One entry per hold; a value read twice in one expression has two.
struct ExpressionHolds {
  std::vector<Data*> held;
};

// Holds a value a variable owns.
void ExprHold(Parse& parse, Data* value);
// A value that becomes the expression's: a variable's own value is held; a new value is the
// expression's outright. Inline, like ExprResult: every operand of every pass comes here.
inline Data* ExprValue(Parse& parse, Data* value) {
  if (value && value->variablepointer) ExprHold(parse, value);
  return value;
}
// Makes sure the expression holds the value whoever owns it, for code that may hand it to a
// variable while the expression still uses it (argument lists, held call forms).
void ExprKeep(Parse& parse, Data* value);
// The expression is done with the value: drops its hold, then frees the value when nothing else
// owns or holds it.
void ExprRelease(Parse& parse, Data* value);
// The result of an operation on expression values: releases the arguments except the one the
// result is (its hold passes to the result), and holds a result that a variable owns.
inline Data* ExprResult(Parse& parse, Data* result, std::initializer_list<Data*> args) {
  bool passed = false;
  for (Data* arg : args) {
    if (arg == result && !passed) {
      passed = true;
      continue;
    }
    ExprRelease(parse, arg);
  }
  return passed ? result : ExprValue(parse, result);
}
// Drops every hold left (before each block: a block abandoned on a syntax error leaves some).
void ExprDropAllHolds(Parse& parse);
// The number of holds taken and not yet dropped.
int ExprHoldCount(const Parse& parse);
