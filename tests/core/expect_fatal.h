// Fatal errors end the process: run the statement in a death test, with the report (written to
// standard output as on the command line) sent to standard error, where the matcher reads it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/errors.h"

#define EXPECT_FATAL(statement, message)                                                  \
  EXPECT_EXIT(                                                                            \
      {                                                                                   \
        doing_command_line = true;                                                        \
        dup2(2, 1);                                                                       \
        statement;                                                                        \
      },                                                                                  \
      ::testing::ExitedWithCode(1), ::testing::HasSubstr(message))
