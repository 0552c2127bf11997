/*
 * Connects the language side of a run to the engine: each method hands its call to an engine
 * function, together with the run it was built with. Ending a run goes through the session and
 * lock calls, page output and links through the rest.
 */
#include "engine/session_services.h"

#include "core/data.h"
#include "engine/display_buffer.h"
#include "engine/history.h"
#include "engine/member_server.h"
#include "engine/minted_link.h"
#include "engine/session_link.h"
#include "engine/session_lock.h"
#include "files/upload_staging.h"

// Held uploads are dropped first, while the run still has its locks.
void SessionServices::UnlockProgram() {
  DropHeldUploads(run_.files.uploads);
  ReleaseRunLocks(run_.engine->lock, run_.session);
}

void SessionServices::PushSession() {
  if (!run_.errors.doing_command_line) DeleteSessionIfEnded(run_);
}

void SessionServices::RedirectSession(std::string& url) { SaveOrDeleteSessionFiles(run_, {&url}); }

// Without the flag this returns, and the caller carries on with its own ending.
void SessionServices::FatalReply(std::string_view message) {
  if (run_.engine->mreq.fatal_replies) cluster_exit(run_, message);
}

void SessionServices::Display(Data* value) { DisplayData(run_, value); }

void SessionServices::DisplayExit(Data* value) { DisplayExitData(run_, value); }

// The returned text is number and code alone, without dot or session key; AddBranch records the
// same pair for `page`.
std::string SessionServices::MintLink(const std::string& page) {
  EngineState& engine = *run_.engine;
  long code = make_rand();
  std::string link = std::to_string(engine.links.extnum) + std::to_string(code);
  AddBranch(run_, engine.links.extnum, code, page);
  return link;
}

Data* SessionServices::GetLink(const char* page, const char* argname, const char* argvalue, const char* tag,
                               const char* server, const char* namelist) {
  return ::GetLink(run_, page, argname, argvalue, tag, server, namelist);
}

Data* SessionServices::FilePushLink(const char* page, const char* argname, const char* argvalue,
                                    const char* extension) {
  return do_filepushlink(run_, page, argname, argvalue, extension);
}

std::string SessionServices::BaseLink() { return run_.engine->links.bstring; }
