/*
 * Ends a session early by a throw and clears the run for the next one. exit_to_firsthtml throws
 * the request; as it unwinds past a SessionScope, the destructor calls LeaveSession.
 */
#include "engine/new_session.h"

#include "core/errors.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/session_lock.h"
#include "files/upload_staging.h"
#include "language/run.h"

void exit_to_firsthtml(Run& run, std::string_view msg) {
  ErrorLog(run.errors, "restart.txt", msg);
  throw NewSessionRequest{"/restart.html", run.session.ExpLink, false, 1};
}

void LeaveSession(Run& run) {
  EngineState& engine = *run.engine;
  DropHeldUploads(run.files.uploads);
  // Takes run.session, so it must come before that object is reset below.
  ReleaseRunLocks(engine.lock, run.session);
  FreeAllVariableTables(run.vars);
  engine.lock.fetched_session = false;
  engine.lock.moved_session = false;
  engine.copy = EngineHtmlCopy();
  engine.forms = EngineForms();
  engine.links = EngineLinks();
  run.session = Session();
  run.output.sandboxed = false;
  run.output.no_referrer = false;
  // Set after the reset of run.session, which would wipe it.
  run.session.pathsys = engine.start.cache_root;
}

SessionScope::SessionScope(Run& run) : run_(run), unwinding_(std::uncaught_exceptions()) {}

SessionScope::~SessionScope() {
  // Exceptions already in flight at construction do not count.
  if (std::uncaught_exceptions() > unwinding_) LeaveSession(run_);
}
