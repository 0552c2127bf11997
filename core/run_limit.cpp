/*
 * Ends a run that CheckRunLimit found flagged in run_stop.
 */
#include "core/run_limit.h"

#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"

std::atomic<unsigned char> run_stop{0};
void EndOverlongRun(const RunLimit& limit, Output& output) {
  // Clears the time bit and tests the old value, so termination wins when both bits are set.
  if (run_stop.fetch_and(static_cast<unsigned char>(~kRunTimeOver)) & kRunTerminated) {
    UnlockProgram(output);
    ExitProcess(output, 1);
  }
  exit_message(Fmt("Page run exceeded %d seconds", limit.run_limit_seconds));
}
