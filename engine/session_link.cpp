/*
 * Builds the text of session links and decides whether a link gets a URL tail. Keys and codes come
 * from the operating system's random source, and SessionLinkText joins them to the link number.
 */
#include "engine/session_link.h"

#include "core/data.h"
#include "core/mystring.h"
#include "core/session.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "platform/os_random.h"

std::string NewSessionKey() { return Fmt("%08u", OsRandomBelow(100000000)); }

long make_rand() {
  // From the operating system's source: a code must not follow from the clock or other codes.
  return 100000000L + static_cast<long>(OsRandomBelow(900000001U));
}

// The numbers run together after one dot: link number 7, code 123456789 and key 00000042 give
// ".712345678900000042". One newline at the end of `path` is dropped.
std::string SessionLinkText(const EngineLinks& links, const Session& session, long code, std::string_view path) {
  std::string numbers = "." + std::to_string(links.extnum) + std::to_string(code) + session.sessionkey;
  if (path.empty()) return links.bstring + numbers;
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() == '\n') prefix.pop_back();
  return prefix + links.fixpathstring + numbers;
}

int addurltail(EngineLinks& links, Variables& vars, std::string& rstring) {
  // Minus one means undecided: the first call settles the flag, and later calls reuse it without
  // looking at HTTP_VIA again.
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
