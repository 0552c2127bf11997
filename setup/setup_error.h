// A failed step of the setup program: the number of the failure page and what went wrong.
#pragma once

#include <string>

namespace norvane {

struct SetupError {
  int number;
  std::string message;
};

[[noreturn]] inline void Fail(int number, std::string message) { throw SetupError{number, std::move(message)}; }

}  // namespace norvane
