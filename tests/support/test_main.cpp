// The unit tests' main: code under test that ends the process fails its test instead of
// passing it silently with exit code 0. A child process of a test (a death test, RunInChild,
// a forked writer) still ends for real, which is what such a test waits for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "language/run.h"
#include "tests/support/test_services.h"

namespace {

// Thrown to leave the test whose code tried to end the process; GoogleTest reports the throw
// as a failure of that test and goes on with the next.
struct UnexpectedProcessEnd : std::exception {
  const char* what() const noexcept override { return "the process was ended by the code under test"; }
};

pid_t& TestProcess() {
  static pid_t pid = 0;
  return pid;
}
bool InTestProcess() { return ::getpid() == TestProcess(); }

class ProcessEndIsAFailure : public ::testing::Environment {
 public:
  void SetUp() override { TestProcess() = ::getpid(); }
};

// Every test starts from a fresh run, as every request does.
class FreshRunPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    // A request's run lasts until its process ends, and what it leaves behind goes with the
    // process; a test's run is kept to the end of the test process likewise, so that what an
    // earlier test left stays reachable instead of showing as a leak in a later test's child.
    runs_.push_back(std::make_unique<EngineRun<TestServices>>());
    SetCurrentRun(runs_.back()->run);
  }

 private:
  std::vector<std::unique_ptr<EngineRun<TestServices>>> runs_;
};

}  // namespace

void TestServices::FatalReply(std::string_view message) {
  if (fatal_reply) {
    // Once: what the reply itself may meet goes the usual way.
    std::function<void(std::string_view)> reply = std::exchange(fatal_reply, nullptr);
    return reply(message);
  }
  if (!InTestProcess()) return SessionServices::FatalReply(message);
  ADD_FAILURE() << "the code under test ended the run with the message: " << message;
  throw UnexpectedProcessEnd{};
}

void TestServices::Ending(int code) {
  if (!InTestProcess()) return;
  ADD_FAILURE() << "the code under test ended the process with code " << code
                << "; the last message was: " << RunErrors().errmsg;
  throw UnexpectedProcessEnd{};
}

// Every test's run is made with these services.
TestServices& CurrentTestServices() { return static_cast<TestServices&>(CurrentRun().engine_services); }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ProcessEndIsAFailure);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRunPerTest);
  return RUN_ALL_TESTS();
}
