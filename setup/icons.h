// The desktop icon lists system/icons.sys and system/iconsnew.sys: one icon a line, three
// double-quoted fields separated by commas (the page, the icon image, the label).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane {

constexpr std::size_t kIconsMax = 256;

struct Icon {
  std::string page, image, label;
};

// The entries of a list, at most kIconsMax; false at a line whose fields are not properly quoted.
bool ParseIcons(std::string_view text, std::vector<Icon>* icons);
// The new list in its order, then each earlier entry whose page the new list lacks (less the
// retired sample application's), up to kIconsMax.
std::vector<Icon> MergeIcons(const std::vector<Icon>& earlier, const std::vector<Icon>& shipped);
std::string IconsText(const std::vector<Icon>& icons);
// FixIcons: merges the lists of the private root's system directory into system/icons.sys.
void FixIcons(const std::string& sysdir);

}  // namespace norvane
