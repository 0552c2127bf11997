/*
 * Checks that start-up leaves UnsetEngineHooks nothing to report, and that a hook put back to null
 * is reported by its qualified name. The fixture restores two hooks after each test and installs
 * the layer hooks again, because what a test installs would outlast it.
 */
#include "engine/engine_hooks.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "language/page_state.h"
#include "language/run.h"
#include "settings/config.h"

namespace {

// The session's hooks are not part of the unit tests' environment: put back what was there.
class StartUpHooks : public ::testing::Test {
 protected:
  void TearDown() override {
    redirect_session_hook = saved_redirect_;
    unlock_program_hook = saved_unlock_;
    InstallLayerHooks();
  }

 private:
  // Copied while the fixture is constructed, before the test body can install anything.
  decltype(redirect_session_hook) saved_redirect_ = redirect_session_hook;
  decltype(unlock_program_hook) saved_unlock_ = unlock_program_hook;
};

TEST_F(StartUpHooks, TheStartUpSetsEveryHook) {
  InstallEngineHooks(CurrentRun().output);
  EXPECT_EQ(UnsetEngineHooks(), std::vector<std::string_view>{});
}

TEST_F(StartUpHooks, AnUnsetHookIsNamed) {
  InstallEngineHooks(CurrentRun().output);
  page_flow_hooks.mint_link = nullptr;
  EXPECT_EQ(UnsetEngineHooks(), std::vector<std::string_view>{"page_flow_hooks.mint_link"});
}

}  // namespace
