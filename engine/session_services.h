// The engine's services for one run (language/engine_services.h): what the run's exits do with
// its session, and the page view's output and links.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine_state.h"
#include "language/engine_services.h"
#include "language/run.h"

class SessionServices : public EngineServices {
 public:
  explicit SessionServices(Run& run) : run_(run) {}
  virtual ~SessionServices() = default;

  // Every exit path ends here, also the fatal ones that have no run at hand.
  void UnlockProgram() override;
  // A page tried on the command line has no session to end.
  void PushSession() override;
  // The redirect of a GOTO to a URL ends the run with the session saved, or deleted at logout.
  void RedirectSession(std::string& url) override;
  // While the run answers a member host (MemberRequest::fatal_replies), a fatal error is its
  // error reply.
  void FatalReply(std::string_view message) override;
  void Ending(int) override {}

  void Display(Data* value) override;
  void DisplayExit(Data* value) override;
  std::string MintLink(const std::string& page) override;
  Data* GetLink(const char* page, const char* argname, const char* argvalue, const char* tag, const char* server,
                const char* namelist) override;
  Data* FilePushLink(const char* page, const char* argname, const char* argvalue, const char* extension) override;
  std::string BaseLink() override;

 private:
  Run& run_;
};

// A run with its engine state and the engine's services, linked to one another. `Services` is
// SessionServices, or a harness's own that leaves the run instead of ending the process.
template <class Services = SessionServices>
struct EngineRun {
  EngineRun() { run.engine = &engine; }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  EngineState engine;
  Services services{run};  // only keeps the run made next
  Run run{services};
};
