// A new session started inside the request that is running: the restart on /restart.html after a
// failed step, and a sub-application's start. The step that asks for one throws; the throw
// unwinds to RouteRequest, as an error unwinds to its protected call, and the new session is
// started there, the one place startmain is entered from. What the old session acquired is let
// go by the unwinding: its files by their owners, its locks, variables and held uploads by the
// SessionScope it runs in.
#pragma once

#include <exception>
#include <string>
#include <string_view>

struct Run;

struct NewSessionRequest {
  std::string page;              // the new session's first page
  std::string tag;               // its TAG
  bool sub_application = false;  // a sub-application's session, which KudEnterSession completes
  int exit_code = 0;             // the process's exit code once the new session's run is done
};

// Logs `msg` in restart.txt and asks for a new session on /restart.html instead.
[[noreturn]] void exit_to_firsthtml(Run& run, std::string_view msg);

// Lets go of what the run's session holds (its held uploads, locks and variables) and resets the
// session's parts: the one place a session inside the request starts clean from.
void LeaveSession(Run& run);

// One session of the request: a throw that unwinds past it leaves the session (LeaveSession); a
// run that ends the usual way ends the process, which releases the rest.
class SessionScope {
 public:
  explicit SessionScope(Run& run);
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;
  ~SessionScope();

 private:
  Run& run_;
  int unwinding_;
};
