// Expects a statement to end the run with a fatal message, checked in a child process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "core/errors.h"

// The message as a regular expression that matches it literally.
inline std::string LiteralPattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

inline bool EndedTheRun(int status) { return WIFEXITED(status); }

// The child's standard output (the Problem Report, as a page or as text) is sent to standard
// error, where the death test reads it.
#define EXPECT_FATAL(statement, message) \
  EXPECT_EXIT(                           \
      {                                  \
        dup2(2, 1);                      \
        statement;                       \
      },                                 \
      EndedTheRun, LiteralPattern(message))
