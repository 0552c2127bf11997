#include "engine/routing.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
  // The whole configuration is read before anything may restart: a session started inside the
  // request reads none again.
  ReadEngineConfiguration(run);
  read_extslist(run.settings, run.files);
  if (!member_request) {
    read_startlist(run.settings, run.files);
    read_expire(run.settings, run.files);
  }

  // Host names from the URL become directory names.
  if ((!session.HomeName.empty() && !IsSafeHostName(session.HomeName)) || (!holder.empty() && !IsSafeHostName(holder)))
    exit_to_firsthtml(run, "Bad host name in PATH_INFO");
  if (session.HomeName.empty()) session.HomeName = run.settings.config.MemberName;
  if (member_request) do_mrequest(run);
  if (!holder.empty()) FetchSessionFromHolder(run, holder, p);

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

// The session a step of the request asked for. A restart's page gets a content-type line: a push
// run has written none yet.
void EnterNewSession(Run& run, const NewSessionRequest& request) {
  if (!request.sub_application) WriteContentTypeLine(run.output);
  startmain(run, 0, nullptr, &request);
}

}  // namespace

int RouteRequest(Run& run, int argc, char** argv) {
  std::optional<NewSessionRequest> inside;
  TakeKudCookies(run.engine->start);
  // A new session asked for from any depth comes back here, the old one left as the throw
  // unwound its scope; the new session's run may ask for another.
  for (;;) {
    try {
      SessionScope scope(run);
      if (inside) EnterNewSession(run, *inside);
      else if (!ResumeLinkedSession(run, argc, argv)) startmain(run, argc, argv, nullptr);
      return inside ? inside->exit_code : 0;
    } catch (NewSessionRequest& request) { inside = std::move(request); }
  }
}
