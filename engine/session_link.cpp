#include "engine/session_link.h"

#include "core/data.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "language/run.h"
#include "platform/random15.h"

long make_rand() {
  double r = (1000000000.0 - 100000000.0) * (1.0 / 32767.0) * Random15(CurrentRun().random) + 100000000.0;
  return static_cast<long>(r);
}

std::string SessionLinkText(EngineState& engine, long code, std::string_view path) {
  Session& session = CurrentRun().session;
  std::string numbers = "." + std::to_string(engine.links.extnum) + std::to_string(code) + session.sessionkey;
  if (path.empty()) return engine.links.bstring + numbers;
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() == '\n') prefix.pop_back();
  return prefix + engine.links.fixpathstring + numbers;
}

int addurltail(EngineState& engine, std::string& rstring) {
  int& aolflag = engine.links.aolflag;
  if (aolflag == -1) {
    if (ourGetenv("HTTP_VIA")) {
      aolflag = 1;
      Data* yes = DataCreateString("TRUE");
      PutData(CurrentRun().vars, "KARVIS.AOLFLAG", yes);
      DataFreeIfNecessary(yes);
    } else {
      Data* flag = GetData(CurrentRun().vars, "KARVIS.AOLFLAG");
      aolflag = EqualsIgnoreCase(flag->first(), "TRUE") ? 1 : 0;
      DataFreeIfNecessary(flag);
    }
  }
  if (aolflag != 1) return 0;
  Data* tail = GetData(CurrentRun().vars, "KARVIS.URLTAIL");
  rstring += EqualsIgnoreCase(tail->first(), "ERROR") ? std::string("?") : tail->first();
  DataFreeIfNecessary(tail);
  return 0;
}
