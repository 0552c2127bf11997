// The grammar's value type, shared by the scanner and the parser.
#pragma once

struct Data;

// A LITERAL's text inside the scanner's source: valid until the scanner reads the next token.
struct StrView {
  const char* ptr;
  int len;
};

constexpr int kVarSize = 60;  // a name in `var` has at most 59 characters
