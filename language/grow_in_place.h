// Assignments that build a variable's value from itself: s = CONCAT(s, x), s = s + x where it
// joins, s = APPEND(s, t) and APPEND t TO s grow the variable's own value instead of copying it
// on every pass of a loop.
#pragma once

struct Data;
struct Parse;
struct Variables;

// The assignment `name = ...` begins: its right-hand side may grow `name`'s own value.
void AssignTarget(Parse& parse, const char* name);
// The assignment ends (its value is stored).
void AssignDone(Parse& parse);

// CONCAT(a, b), a + b and APPEND(a, b), in place when `a` is the own value of the variable being
// assigned and nothing else has it.
Data* ConcatValue(Variables& vars, Parse& parse, Data* input1, Data* input2);
Data* PlusValue(Variables& vars, Parse& parse, Data* input1, Data* input2);
Data* AppendValue(Variables& vars, Parse& parse, Data* tableinput1, Data* tableinput2);
// APPEND value TO name.
void AppendToVariable(Variables& vars, Parse& parse, const char* name, Data* value);
