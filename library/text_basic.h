// The simple text built-ins. Each reads the first cell of its arguments, answers "ERROR" for a
// table, and returns a new one-cell value.
#pragma once

struct Data;

Data* Length(const Data* input1);  // bytes, as a number
Data* Reverse(const Data* input1);
Data* Lower(const Data* input1);                                   // A-Z only
Data* Upper(const Data* input1);                                   // a-z only
Data* RepText(const Data* inputstruct, const Data* numberstruct);  // the text n times
Data* Left(const Data* inputstruct, const Data* numberstruct);     // the first n bytes
Data* Right(const Data* inputstruct, const Data* numberstruct);    // the last n bytes
Data* TrimLeft(const Data* inputstruct);
Data* TrimRght(const Data* inputstruct);
Data* Trim(const Data* inputstruct);    // also every inner run of blanks to one space
Data* Proper(const Data* inputstruct);  // lower case, then the first byte and each after a blank upper
Data* Clean(const Data* inputstruct);   // keeps the printable bytes 32-126
Data* Matches(const Data* inputstruct, const Data* matchstruct);   // non-overlapping occurrences
Data* AMatches(const Data* inputstruct, const Data* matchstruct);  // the same ignoring case
