#include "engine/routing.h"

#include <string>
#include <string_view>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/variables.h"
#include "engine/cgi_directory.h"
#include "engine/config_lists.h"
#include "engine/engine_state.h"
#include "engine/kud_return_cookie.h"
#include "engine/member_server.h"
#include "engine/new_session.h"
#include "engine/page_run.h"
#include "engine/program_slots.h"
#include "engine/resume.h"
#include "engine/run_umask.h"
#include "engine/session_fetch.h"
#include "engine/session_lock.h"
#include "engine/start.h"
#include "engine/url_token.h"
#include "files/network_path.h"
#include "language/run.h"
#include "settings/config.h"

namespace {

constexpr std::size_t kExpLinkCapacity = 259;

// The session the request's PATH_INFO names, resumed and its page run; false when the request
// starts a new session instead.
bool ResumeLinkedSession(Run& run, int argc, char** argv) {
  Session& session = run.session;
  EngineState& engine = *run.engine;
  std::string field = CgiDirectorySlot();
  run.settings.config.pathcgi = CgiDirectoryFromField(field);
  const char* path_info = ourGetenv("PATH_INFO");
  if (!path_info) return false;
  // Under a web server program arguments are ignored (some servers pass query words as arguments).
  if (argc == 3 && std::string_view(argv[1]) == "-setup" && !ourGetenv("GATEWAY_INTERFACE")) return false;

  std::string p = path_info;
  bool member_request = EqualsIgnoreCase(p, "/req") || EqualsIgnoreCase(p, "req");
  bool push = false;
  if (!member_request) {
    int end = locate_url_pattern(p);
    if (end < 0) return false;
    auto at = static_cast<std::size_t>(end);
    if (at < p.size()) {
      session.ExpLink = p.substr(at, kExpLinkCapacity);
      push = EqualsIgnoreCase(std::string_view(p).substr(at, 5), "/push");
      p.resize(at);
    }
  }

  // The home prefix H: or the holder prefix A:H: before the token.
  std::string holder;
  std::size_t slash = p.rfind('/');
  std::size_t segment = slash == std::string::npos ? 0 : slash + 1;
  std::size_t colon = p.find(':', segment);
  if (colon != std::string::npos) {
    if (p.find(':', colon + 1) != std::string::npos) holder = p.substr(segment, colon - segment);
    else session.HomeName = p.substr(segment, colon - segment);
    p.erase(segment, colon - segment + 1);
  }

  if (!push && !member_request) WriteContentTypeLine(run.output);
  SetRunUmask(engine.start);
  if (!CgiFieldComplete(field)) exit_message("Configuration Failure");
  ReadEngineConfiguration(run);

  // Host names from the URL become directory names.
  if ((!session.HomeName.empty() && !IsSafeHostName(session.HomeName)) || (!holder.empty() && !IsSafeHostName(holder)))
    exit_to_firsthtml(run, "Bad host name in PATH_INFO");
  if (session.HomeName.empty()) session.HomeName = run.settings.config.MemberName;
  if (!holder.empty()) FetchSessionFromHolder(run, holder, p);
  read_extslist(run.settings, run.files);
  if (member_request) do_mrequest(run);
  read_startlist(run.settings, run.files);
  read_expire(run.settings, run.files);

  SessionToken token;
  if (!engine.lock.fetched_session) {
    std::string error;
    if (!DecomposeToken(p, token, error)) exit_to_firsthtml(run, error);
    if (!token.explink.empty()) session.ExpLink = token.explink;
    session.cachesubdir = token.cachesubdir;
    session.pathsys =
        SessionDirectory(session.pathsys, session.HomeName, run.settings.config.MemberName, session.cachesubdir);
    session.uid = token.uid;
    session.sessionnumber = token.sessionnumber;
    session.BuildSessionFileNames();
  }
  PrepareResumedSession(run, token.linkcode, token.urlkey);
  common(run);
  return true;
}

// What startmain reads of a session started inside the request. A restart's page gets a
// content-type line: a push run has written none yet.
void EnterNewSession(Run& run, const NewSessionRequest& request) {
  if (!request.sub_application) WriteContentTypeLine(run.output);
  EngineStart& start = run.engine->start;
  start.DoingExecStart = 1;
  start.DoingExecPage = request.page;
  start.DoingExecTag = request.tag;
  if (request.sub_application) start.DoingKUDStart = 1;
}

}  // namespace

int RouteRequest(Run& run, int argc, char** argv) {
  char program[] = "karvis.exe";
  char* started_inside_argv[] = {program, nullptr};
  bool started_inside = false;
  int code = 0;
  TakeKudCookies(run.engine->start);
  // A new session asked for from any depth comes back here; its own run may ask for another.
  for (;;) {
    try {
      bool resumed = !started_inside && ResumeLinkedSession(run, argc, argv);
      if (!resumed) startmain(run, argc, argv);
      return code;
    } catch (const NewSessionRequest& request) {
      EnterNewSession(run, request);
      started_inside = true;
      argc = 1;
      argv = started_inside_argv;
      code = request.exit_code;
    }
  }
}
