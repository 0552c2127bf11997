// A bare installation for tests that resolve script paths: the private tree in private/ and the
// public tree in public/ of a scratch directory, the current directory at the root, no sandbox.
#pragma once

#include "files/sandbox.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "tests/support/temp_tree.h"

inline void InstallTrees(const TempTree& tree) {
  CurrentRun().settings.config = EngineConfig();
  CurrentRun().settings.config.pathhtml = tree.Path("private");
  CurrentRun().settings.config.physicalpathpublic = tree.Path("public");
  CurrentRun().settings.config.UseRelativePath = "Y";
  CurrentRun().settings.currentdirectory = "";
  SandboxLeave();
  tree.MakeDir("private");
  tree.MakeDir("public");
}
