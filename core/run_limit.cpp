#include "core/run_limit.h"

#include "core/errors.h"
#include "core/mystring.h"

std::atomic<bool> run_time_over{false};
int run_limit_seconds = 60;

void EndOverlongRun() {
  run_time_over.store(false);
  exit_message(Fmt("Page run exceeded %d seconds", run_limit_seconds));
}
