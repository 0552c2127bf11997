// The grammar's value type, shared by the scanner and the parser.
#pragma once

struct Data;

// A LITERAL's text inside the scanner's source: valid until the scanner reads the next token.
// The grammar's value holds a pointer to it, so that the value stays one machine word: the
// parser copies values on every shift and reduction.
struct StrView {
  const char* ptr;
  int len;
};

constexpr int kVarSize = 60;  // a name in `var` has at most 59 characters
