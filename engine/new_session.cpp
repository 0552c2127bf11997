#include "engine/new_session.h"

#include "core/errors.h"
#include "core/output.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/session_lock.h"
#include "language/run.h"

void exit_to_firsthtml(Run& run, std::string_view msg) {
  Session& session = run.session;
  ErrorLog(run.errors, "restart.txt", msg);
  FreeAllVariableTables(run.vars);
  UnlockHist(run.engine->lock, session);
  UnlockProgram(run.output);
  throw NewSessionRequest{"/restart.html", session.ExpLink, false, 1};
}
