// A page being copied through the HTML rewriter, with the session's link prefixes, a scope of
// variables and the links the rewriter minted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"
#include "core/output.h"
#include "core/variables.h"
#include "engine/display_buffer.h"
#include "engine/engine_state.h"
#include "engine/history.h"
#include "engine/html_copy.h"
#include "engine/link_prefixes.h"
#include "engine/page_run.h"
#include "engine/session_link.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"

// One minted link as AddBranch received it.
struct MintedLink {
  long idx = 0;
  long code = 0;
  std::string target;
};
inline std::vector<MintedLink> MintedLinks() {
  std::vector<MintedLink> links;
  for (const BranchStruct& b : CurrentRun().engine->links.branch_list) {
    std::string target = b.filetype == 2 ? b.overlay : b.filename;
    if (!b.argname.empty()) target += " \x04" + b.argname + "\x04" + b.argval;
    links.push_back(MintedLink{b.code1, b.code2, target});
  }
  return links;
}

class PageFixture : public ::testing::Test {
 protected:
  // The fresh run of the test holds it.
  EngineState& engine = *CurrentRun().engine;

  void SetUp() override {
    PushVariableTable(CurrentRun().vars);
    CurrentRun().parse.lay = LayKind::kInline;
    engine.links.bstring = "http://www.example.com/cgi/karvis.cgi/00123.4";
    engine.links.fixpathstring = "/karvis.cgi/00123.4";
    engine.links.startstring = "/cgi/start.cgi";
    engine.links.karvisstring = "/cgi/karvis.cgi";
    session.sessionkey = "12345678";
    CurrentRun().settings.currentdirectory = "/dir/";
    CurrentRun().settings.config.UseRelativePath.clear();
    CurrentRun().settings.config.virpathpublic.clear();
    CurrentRun().settings.config.doautoexpire = 0;
    CurrentRun().settings.config.autoexpiretag.clear();
    unsetenv("HTTP_VIA");
  }

  // The output of copying `page` from its start.
  std::string Copy(std::string_view page, int* answer = nullptr) {
    CurrentRun().output.outputbuffer.clear();
    long ccur = 0;
    int result = fixhtml(CurrentRun(), page, 0, static_cast<long>(page.size()), &ccur);
    if (answer) *answer = result;
    return CurrentRun().output.outputbuffer;
  }

  // The session link of the k-th minted link.
  std::string Link(std::size_t k) const {
    const MintedLink m = MintedLinks().at(k);
    return engine.links.bstring + "." + std::to_string(m.idx) + std::to_string(m.code) + session.sessionkey;
  }

  static void Set(std::string_view name, std::vector<std::string> rows) {
    Data* value = DataCreateText();
    for (std::size_t r = 0; r < rows.size(); ++r) DataPutIndex(value, 0, static_cast<int>(r), rows[r]);
    PutData(CurrentRun().vars, name, value);
    DataFreeIfNecessary(value);
  }
  static std::string Get(std::string_view name) {
    Data* value = GetData(CurrentRun().vars, name);
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  }

  Session& session = CurrentRun().session;  // the fresh run's
};
