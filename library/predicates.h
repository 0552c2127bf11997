// The IS... predicates: a new "TRUE" or "FALSE"; "ERROR" for a table, and where a number
// matters, for a number beyond the 1e13 limit.
#pragma once

struct Data;

Data* IsBlank(const Data* input1);   // empty or blanks only
Data* IsError(const Data* input1);   // "ERROR" in any case
Data* IsEven(const Data* input1);    // an even whole 32-bit number
Data* IsOdd(const Data* input1);     // an odd whole 32-bit number
Data* IsInt(const Data* input1);     // a whole 32-bit number
Data* IsNumber(const Data* input1);  // a number text, whatever its size
Data* IsText(const Data* input1);    // not empty and not a number text
Data* IsTrue(const Data* input1);
Data* IsFalse(const Data* input1);
Data* IsLog(const Data* input1);  // a truth value: "TRUE", "FALSE", a number >= 0, the empty value
