#include "engine/session_link.h"

#include "core/data.h"
#include "core/mystring.h"
#include "core/session.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "platform/random15.h"

long make_rand(RandomState& random) {
  double r = (1000000000.0 - 100000000.0) * (1.0 / 32767.0) * Random15(random) + 100000000.0;
  return static_cast<long>(r);
}

std::string SessionLinkText(const EngineLinks& links, const Session& session, long code, std::string_view path) {
  std::string numbers = "." + std::to_string(links.extnum) + std::to_string(code) + session.sessionkey;
  if (path.empty()) return links.bstring + numbers;
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() == '\n') prefix.pop_back();
  return prefix + links.fixpathstring + numbers;
}

int addurltail(EngineLinks& links, Variables& vars, std::string& rstring) {
  int& aolflag = links.aolflag;
  if (aolflag == -1) {
    if (ourGetenv("HTTP_VIA")) {
      aolflag = 1;
      Data* yes = DataCreateString("TRUE");
      PutData(vars, "KARVIS.AOLFLAG", yes);
      DataFreeIfNecessary(yes);
    } else {
      Data* flag = GetData(vars, "KARVIS.AOLFLAG");
      aolflag = EqualsIgnoreCase(flag->first(), "TRUE") ? 1 : 0;
      DataFreeIfNecessary(flag);
    }
  }
  if (aolflag != 1) return 0;
  Data* tail = GetData(vars, "KARVIS.URLTAIL");
  rstring += EqualsIgnoreCase(tail->first(), "ERROR") ? std::string("?") : tail->first();
  DataFreeIfNecessary(tail);
  return 0;
}
