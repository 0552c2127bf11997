// What a sub-application's start and end carry from one session into the next.
#pragma once

#include <string>

struct Data;

// How many values a descriptor passes into a sub-application and back.
constexpr int kPassed = 10;

// Carried from the run that starts or ends a sub-application into the session it continues.
struct KudCarry {
  std::string parent;       // the parent reference
  std::string kudfilename;  // the descriptor as named in the link
  Data* values[kPassed + 1] = {};
};
