#include "engine/run_deadline.h"

#include <unistd.h>

#include "core/errors.h"
#include "core/run_limit.h"
#include "engine/engine_state.h"
#include "engine/session_lock.h"
#include "language/run.h"
#include "platform/run_watch.h"
#include "settings/config.h"

namespace {

// A run that reads no token any more (a call that blocks) is ended from the watch this much
// after its bound, with its locks released and nothing saved.
constexpr std::chrono::seconds kStuckGrace{5};

// Called from the watch (or for a termination signal), which has no run in hand.
void EndStuckRun() {
  DropHeldUploads(CurrentRun().files.uploads);
  ReleaseRunLocks(CurrentRun().engine->lock, CurrentRun().session);
  ::_exit(1);
}

}  // namespace

void ArmRunLimit(Run& run) {
  EngineStart& start = run.engine->start;
  RunLimit& limit = run.limit;
  if (start.armed || run.errors.doing_command_line) return;
  start.armed = true;
  limit.run_limit_seconds = run.settings.config.runlimit;
  SetRunDeadline(limit.run_limit_seconds, {&run_stop, kRunTimeOver}, kStuckGrace, EndStuckRun);
}

void EndOnServerTermination() { EndOnTermination({&run_stop, kRunTerminated}, EndStuckRun); }

void DisarmRunLimit() {
  SetRunDeadline(0, {}, kStuckGrace, nullptr);
  run_stop.fetch_and(static_cast<unsigned char>(~kRunTimeOver));
}
