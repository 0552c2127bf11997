// The names a posted form may send, from the clicked link's record.
#include "core/mystring.h"
#include "engine/engine_state.h"
#include "engine/form_input.h"

namespace {

// The part of an entry before '=' is held in 255 characters; a longer one matches nothing.
constexpr std::size_t kMaxListName = 255;

}  // namespace

void CreateVnameList(EngineForms& forms, std::string_view pnt) {
  std::vector<std::string>& vnamelist = forms.vnamelist;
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

void read_startvbl(EngineForms& forms) { forms.vnamelist.clear(); }

bool FindListedName(const EngineForms& forms, std::string_view vstr, std::string& othername) {
  othername.clear();
  for (const auto& entry : forms.vnamelist) {
    std::size_t eq = entry.find('=');
    std::string_view key = std::string_view(entry).substr(0, eq);
    if (key.size() > kMaxListName || !EqualsIgnoreCase(key, vstr)) continue;
    othername = eq == std::string::npos ? entry : entry.substr(eq + 1);
    return true;
  }
  return false;
}

long VnameCheck(EngineForms& forms, std::string_view vstr, std::string& othername) {
  if (vstr.substr(0, 4) == "KUD ") {
    othername.clear();
    forms.found_kud_button = 1;
    forms.kud_button_key.assign(vstr.substr(4));
    return 0;
  }
  return FindListedName(forms, vstr, othername) ? 1 : 0;
}
