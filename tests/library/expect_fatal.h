// Fatal errors in tests: the statement runs in a child process as a command-line run with its
// standard output sent to standard error, where the death test matches the Problem text.
#pragma once

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"

#define EXPECT_FATAL(statement, message_regex)  \
  EXPECT_EXIT(                                  \
      {                                         \
        dup2(STDERR_FILENO, STDOUT_FILENO);     \
        doing_command_line = true;              \
        statement;                              \
      },                                        \
      testing::ExitedWithCode(1), message_regex)

// A literal text as a death-test pattern.
inline std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}
