// Every unit test runs with the lower layers' services a real run installs at start-up.
#include <gtest/gtest.h>

#include "engine/engine_hooks.h"

namespace {

class EngineHooks : public ::testing::Environment {
 public:
  void SetUp() override { InstallLayerHooks(); }
};

const auto* const engine_hooks = ::testing::AddGlobalTestEnvironment(new EngineHooks);

}  // namespace
