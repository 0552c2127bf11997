// The unit tests' main: code under test that ends the process fails its test instead of
// passing it silently with exit code 0. A child process of a test (a death test, RunInChild,
// a forked writer) still ends for real, which is what such a test waits for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "engine/engine_state.h"
#include "language/run.h"

namespace {

// Thrown to leave the test whose code tried to end the process; GoogleTest reports the throw
// as a failure of that test and goes on with the next.
struct UnexpectedProcessEnd : std::exception {
  const char* what() const noexcept override { return "the process was ended by the code under test"; }
};

class ProcessEndIsAFailure : public ::testing::Environment {
 public:
  void SetUp() override {
    test_process() = ::getpid();
    fatal_reply_hook = OnFatalMessage;
    exit_process_hook = OnExit;
  }

 private:
  static pid_t& test_process() {
    static pid_t pid = 0;
    return pid;
  }
  static bool InTestProcess() { return ::getpid() == test_process(); }

  static void OnFatalMessage(std::string_view message) {
    if (!InTestProcess()) return;
    ADD_FAILURE() << "the code under test ended the run with the message: " << message;
    throw UnexpectedProcessEnd{};
  }
  static void OnExit(int code) {
    if (!InTestProcess()) return;
    ADD_FAILURE() << "the code under test ended the process with code " << code
                  << "; the last message was: " << RunErrors().errmsg;
    throw UnexpectedProcessEnd{};
  }
};

// Every test starts from a fresh run, as every request does.
class FreshRunPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    // A request's run lasts until its process ends, and what it leaves behind goes with the
    // process; a test's run is kept to the end of the test process likewise, so that what an
    // earlier test left stays reachable instead of showing as a leak in a later test's child.
    runs_.push_back(std::make_unique<Run>());
    engines_.push_back(std::make_unique<EngineState>());
    runs_.back()->engine = engines_.back().get();
    SetCurrentRun(*runs_.back());
  }

 private:
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<std::unique_ptr<EngineState>> engines_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  run_output_hook = []() -> Output& { return CurrentRun().output; };
  run_errors_hook = []() -> Errors& { return CurrentRun().errors; };
  ::testing::AddGlobalTestEnvironment(new ProcessEndIsAFailure);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRunPerTest);
  return RUN_ALL_TESTS();
}
