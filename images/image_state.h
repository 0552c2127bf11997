// The images part of a request's state.
#pragma once

#include <string>

struct ImageState {
  std::string currentgifname;  // the variable GIFSETCURRENT named; not saved with the session
};
