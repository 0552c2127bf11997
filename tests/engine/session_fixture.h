// A session of cache subdirectory 00 in a scratch installation, with its history files made as
// a new session makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/history.h"
#include "language/run.h"
#include "settings/config.h"
#include "tests/support/temp_tree.h"

// A variable as text: cells of a row joined with ',', rows with ';'; "ERROR" when unset.
inline std::string Shown(const char* name) {
  Data* value = GetData(CurrentRun().vars, name);
  std::string out;
  for (int r = 0; r < value->rows; ++r) {
    if (r) out += ';';
    for (int c = 0; c < value->cols; ++c) {
      if (c) out += ',';
      out += value->cell(c, r);
    }
  }
  DataFreeIfNecessary(value);
  return out;
}

class SessionFixture : public ::testing::Test {
 protected:
  // The fresh run of the test holds it.
  EngineState& engine = *CurrentRun().engine;

  void SetUp() override {
    CurrentRun().settings.config = EngineConfig();
    CurrentRun().settings.config.pathhtml = tree.Path("private");
    CurrentRun().settings.config.physicalpathpublic = tree.Path("public");
    CurrentRun().settings.config.domainname = "example.com";
    CurrentRun().settings.config.MemberName = "local";
    RunErrors().doing_command_line = false;
    tree.MakeDir("private/upload");
    tree.MakeDir("public");
    tree.MakeDir("cache/00");
    session.pathsys = tree.Path("cache/00");
    session.cachesubdir = "00";
    session.uid = "5";
    session.sessionkey = "12345678";
    session.sessionnumber = 1;
    session.BuildSessionFileNames();
    FreeAllVariableTables(CurrentRun().vars);
    PushVariableTable(CurrentRun().vars);
  }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }

  Session& session = CurrentRun().session;  // the fresh run's

  // The index with the key and page view 1's placeholder, an empty record file, the free locks.
  void MakeNewSessionFiles() {
    std::string index = session.sessionkey;
    for (int i = 0; i < 3; ++i) AppendInt32(index, 8);
    tree.Write("cache/00/5.a", index);
    tree.Write("cache/00/5.b", "");
    tree.Write("cache/00/5.c", "0");
  }

  static std::string Int32(long value) {
    std::string out;
    AppendInt32(out, value);
    return out;
  }

  TempTree tree;
};
