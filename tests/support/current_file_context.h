// The files family's context made of the current run's parts, as the grammar hands it to the
// built-ins.
#pragma once

#include "files/file_context.h"
#include "language/run.h"

inline FileContext CurrentFileContext() {
  Run& run = CurrentRun();
  return {run.vars, run.settings, run.files, run.errors};
}
