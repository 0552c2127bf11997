// The unit tests' engine services: the engine's page services, a run without a session of its
// own, and a process end in the test process that fails its test (tests/support/test_main.cpp).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/session_services.h"

class TestServices final : public SessionServices {
 public:
  using SessionServices::SessionServices;
  void UnlockProgram() override {
    if (releases_locks) SessionServices::UnlockProgram();
  }
  void PushSession() override {}
  void RedirectSession(std::string& url) override {
    if (redirect) redirect(url);
  }
  void FatalReply(std::string_view message) override;
  void Ending(int code) override;

  // What a test puts in the session's place: the save before a redirect, the reply form of the
  // next fatal error.
  std::function<void(std::string&)> redirect;
  std::function<void(std::string_view)> fatal_reply;
  // The exits release the session's locks, as a real run's do.
  bool releases_locks = false;
};

// The services of the current test's run.
TestServices& CurrentTestServices();
