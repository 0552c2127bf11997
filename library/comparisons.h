// Comparisons of two single values for conditions and ISEQ ... ISTEXTLE: a new "TRUE" or
// "FALSE", never "ERROR". A table operand answers "FALSE" ("TRUE" for the not-equal forms).
#pragma once

struct Data;

// As numbers when both are number texts (a number beyond the 1e13 limit answers "FALSE"),
// else as the text twin below.
Data* Equal(const Data* input1, const Data* input2);
Data* NotEqual(const Data* input1, const Data* input2);
Data* GreatrTh(const Data* input1, const Data* input2);
Data* GThEqual(const Data* input1, const Data* input2);
Data* LessTh(const Data* input1, const Data* input2);
Data* LThEqual(const Data* input1, const Data* input2);

// In text order (case-insensitive byte order), numbers included.
Data* TextEq(const Data* input1, const Data* input2);
Data* TextNEq(const Data* input1, const Data* input2);
Data* TGreatTh(const Data* input1, const Data* input2);
Data* TGreatTE(const Data* input1, const Data* input2);
Data* TLessTh(const Data* input1, const Data* input2);
Data* TLessTE(const Data* input1, const Data* input2);
