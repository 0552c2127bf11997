#include "core/run_limit.h"

#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"

std::atomic<bool> run_time_over{false};
std::atomic<bool> run_terminated{false};
void EndOverlongRun(const RunLimit& limit, Output& output) {
  run_time_over.store(false);
  if (run_terminated.load()) {
    UnlockProgram();
    ExitProcess(output, 1);
  }
  exit_message(Fmt("Page run exceeded %d seconds", limit.run_limit_seconds));
}
