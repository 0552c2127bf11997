// The names a posted form may send, from the clicked link's record.
#include <string>

#include "core/mystring.h"
#include "engine/engine_state.h"
#include "engine/form_input.h"

namespace {

// The part of an entry before '=' is held in 255 characters; a longer one matches nothing.
constexpr std::size_t kMaxListName = 255;

}  // namespace

namespace {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

}  // namespace

void CreateVnameList(EngineForms& forms, std::string_view pnt) {
  auto& vnames = forms.vnames;
  vnames.clear();
  pnt = pnt.substr(0, pnt.find(']'));
  while (true) {
    std::size_t bar = pnt.find('|');
    std::string_view entry = pnt.substr(0, bar);
    std::size_t eq = entry.find('=');
    std::string_view key = entry.substr(0, eq);
    // A later entry of the same name is the one that counts.
    if (!entry.empty() && key.size() <= kMaxListName)
      vnames.insert_or_assign(UpperAscii(key),
                              std::string(eq == std::string_view::npos ? entry : entry.substr(eq + 1)));
    if (bar == std::string_view::npos) break;
    pnt.remove_prefix(bar + 1);
  }
}

void read_startvbl(EngineForms& forms) { forms.vnames.clear(); }

bool FindListedName(const EngineForms& forms, std::string_view vstr, std::string& othername) {
  othername.clear();
  if (forms.vnames.empty()) return false;
  auto found = forms.vnames.find(UpperAscii(vstr));
  if (found == forms.vnames.end()) return false;
  othername = found->second;
  return true;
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
