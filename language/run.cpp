#include "language/run.h"

#include <cstdlib>

namespace {
Run* current_run = nullptr;  // what a signal handler and the fatal exit reach the run by
}

Run& CurrentRun() {
  if (!current_run) std::abort();  // start-up sets it before anything can ask
  return *current_run;
}

void SetCurrentRun(Run& run) { current_run = &run; }
