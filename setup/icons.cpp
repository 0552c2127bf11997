/*
 * Merges the icon list of an earlier install with the newly shipped one. Install puts the saved
 * icons.sys back before it calls FixIcons, which parses both lists, joins them and writes the
 * result over icons.sys. If either list cannot be read or parsed, icons.sys stays as it is.
 */
#include "setup/icons.h"

#include "platform/files.h"
#include "setup/build_settings.h"
#include "setup/file_helpers.h"

namespace norvane {

namespace {

// One "..." field at `pos`; false when it is not there.
bool QuotedField(std::string_view line, std::size_t& pos, std::string* field) {
  // `pos` moves only on success. A quote cannot be escaped: the next '"' ends the field, which is
  // why IconsText can write parsed fields back without escaping.
  if (pos >= line.size() || line[pos] != '"') return false;
  std::size_t end = line.find('"', pos + 1);
  if (end == std::string_view::npos) return false;
  *field = std::string(line.substr(pos + 1, end - pos - 1));
  pos = end + 1;
  return true;
}

}  // namespace

bool ParseIcons(std::string_view text, std::vector<Icon>* icons) {
  icons->clear();
  while (!text.empty() && icons->size() < kIconsMax) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    Icon icon;
    std::size_t pos = 0;
    // Each pos++ steps over a comma; text after the third field is ignored.
    if (!QuotedField(line, pos, &icon.page) || pos >= line.size() || line[pos++] != ',' ||
        !QuotedField(line, pos, &icon.image) || pos >= line.size() || line[pos++] != ',' ||
        !QuotedField(line, pos, &icon.label))
      return false;
    icons->push_back(std::move(icon));
  }
  return true;
}

std::vector<Icon> MergeIcons(const std::vector<Icon>& earlier, const std::vector<Icon>& shipped) {
  std::vector<Icon> out(shipped.begin(), shipped.end());
  if (out.size() > kIconsMax) out.resize(kIconsMax);
  for (const Icon& old : earlier) {
    if (out.size() >= kIconsMax) break;
    if (old.label == NORVANE_RETIRED_ICON) continue;
    bool listed = false;
    // Compared by page against the shipped list only, so a changed image or label comes from the
    // new list, and repeats within the earlier list are kept.
    for (const Icon& n : shipped) listed = listed || n.page == old.page;
    if (!listed) out.push_back(old);
  }
  return out;
}

std::string IconsText(const std::vector<Icon>& icons) {
  std::string text;
  for (const Icon& i : icons) text += "\"" + i.page + "\",\"" + i.image + "\",\"" + i.label + "\"\n";
  return text;
}

void FixIcons(const std::string& sysdir) {
  std::string old_text, new_text;
  if (!ReadWholeFile(sysdir + "/icons.sys", old_text) || !ReadWholeFile(sysdir + "/iconsnew.sys", new_text)) return;
  std::vector<Icon> earlier, shipped;
  if (!ParseIcons(old_text, &earlier) || !ParseIcons(new_text, &shipped)) return;
  myecho(IconsText(MergeIcons(earlier, shipped)), sysdir + "/icons.sys");
}

}  // namespace norvane
