// The word-list operators of conditions (~, ~~, =&, =|, ~&, ~|, ~~&, ~~|): a new "TRUE" or
// "FALSE", "FALSE" when either operand is a table. Letter case never counts. A word is a run of
// ASCII letters, digits and apostrophes that begins with a letter or digit, cut to 8 characters;
// a text without words has one empty word.
#pragma once

struct Data;

Data* CmpBegin(const Data* input1, const Data* input2);         // ~   a begins with b
Data* CmpAny(const Data* input1, const Data* input2);           // ~~  b occurs in a
Data* CmpAllEqual(const Data* input1, const Data* input2);      // =&  every word of b is a word of a
Data* CmpAnyEqual(const Data* input1, const Data* input2);      // =|  some word of b is a word of a
Data* CmpAllBegin(const Data* input1, const Data* input2);      // ~&  every word of b begins a word of a
Data* CmpAnyBegin(const Data* input1, const Data* input2);      // ~|  some word of a begins with a word of b
Data* CmpAllSubstring(const Data* input1, const Data* input2);  // ~~& every word of b occurs in a
Data* CmpAnySubstring(const Data* input1, const Data* input2);  // ~~| some word of b occurs in a
