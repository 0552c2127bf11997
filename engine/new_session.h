// A new session started inside the request that is running: the restart on /restart.html after a
// failed step, and a sub-application's start. The step that asks for one throws; the throw
// unwinds to RouteRequest, as an error unwinds to its protected call, and the new session is
// started there, the one place startmain is entered from.
#pragma once

#include <string>
#include <string_view>

struct Run;

struct NewSessionRequest {
  std::string page;              // the new session's first page
  std::string tag;               // its TAG
  bool sub_application = false;  // a sub-application's session, which KudEnterSession completes
  int exit_code = 0;             // the process's exit code once the new session's run is done
};

// Logs `msg` in restart.txt, drops the session's variables and locks, and asks for a new session
// on /restart.html instead.
[[noreturn]] void exit_to_firsthtml(Run& run, std::string_view msg);
