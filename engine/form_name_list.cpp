// The names a posted form may send, from the clicked link's record.
#include "core/mystring.h"
#include "engine/form_input.h"

std::vector<std::string> vnamelist;
int found_kud_button = 0;
std::string kud_button_key;

namespace {

// The part of an entry before '=' is held in 255 characters; a longer one matches nothing.
constexpr std::size_t kMaxListName = 255;

}  // namespace

void CreateVnameList(std::string_view pnt) {
  vnamelist.clear();
  pnt = pnt.substr(0, pnt.find(']'));
  while (true) {
    std::size_t bar = pnt.find('|');
    std::string_view name = pnt.substr(0, bar);
    if (!name.empty()) vnamelist.insert(vnamelist.begin(), std::string(name));
    if (bar == std::string_view::npos) break;
    pnt.remove_prefix(bar + 1);
  }
}

void read_startvbl() { vnamelist.clear(); }

bool FindListedName(std::string_view vstr, std::string& othername) {
  othername.clear();
  for (const auto& entry : vnamelist) {
    std::size_t eq = entry.find('=');
    std::string_view key = std::string_view(entry).substr(0, eq);
    if (key.size() > kMaxListName || !EqualsIgnoreCase(key, vstr)) continue;
    othername = eq == std::string::npos ? entry : entry.substr(eq + 1);
    return true;
  }
  return false;
}

long VnameCheck(std::string_view vstr, std::string& othername) {
  if (vstr.substr(0, 4) == "KUD ") {
    othername.clear();
    found_kud_button = 1;
    kud_button_key.assign(vstr.substr(4));
    return 0;
  }
  return FindListedName(vstr, othername) ? 1 : 0;
}
