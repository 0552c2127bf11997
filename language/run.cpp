#include "language/run.h"

#include <cstdlib>

#include "core/data.h"

namespace {
Run* current_run = nullptr;  // what a signal handler and the fatal exit reach the run by
}

Run& CurrentRun() {
  if (!current_run) std::abort();  // start-up sets it before anything can ask
  return *current_run;
}

void SetCurrentRun(Run& run) {
  current_run = &run;
  LinkCurrentRun(run.output, run.errors);
}

Database& DatabasePart(Run& run) {
  Data* value = GetData(run.vars, "KARVIS.DBLOCKTYPE");
  bool text = value && value->type == DATA_TEXT && !DataIsError(value);
  run.db.locktable.mode = DbLockModeOf(text ? std::string_view(value->first()) : std::string_view());
  DataFreeIfNecessary(value);
  return run.db;
}
