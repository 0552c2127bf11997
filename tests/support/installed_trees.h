// A bare installation for tests that resolve script paths: the private tree in private/ and the
// public tree in public/ of a scratch directory, the current directory at the root, no sandbox.
#pragma once

#include "settings/config.h"
#include "settings/current_directory.h"
#include "tests/support/temp_tree.h"

inline void InstallTrees(const TempTree& tree) {
  engine_config = EngineConfig();
  engine_config.pathhtml = tree.Path("private");
  engine_config.physicalpathpublic = tree.Path("public");
  engine_config.UseRelativePath = "Y";
  currentdirectory = "";
  tree.MakeDir("private");
  tree.MakeDir("public");
}
