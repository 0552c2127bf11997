// Tables of built-in cases: each row names the built-in, its argument texts and the expected
// result, in the notation of value_notation.h.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/library/value_notation.h"

// An argument that is a table.
inline const std::string kTable = "{1,2}";

struct BuiltinCase {
  int line;
  std::string got;
  std::string want;
};

// ROW(function, {argument texts...}), then the expected result text.
#define ROW(function, ...) __LINE__, Call(function, __VA_ARGS__)

inline void ExpectAll(const std::vector<BuiltinCase>& cases) {
  for (const BuiltinCase& c : cases) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
}
