/*
 * Folds "." and ".." steps by splitting a path at '/' into a stack of parts, from which ".."
 * removes the last one. FoldedEntryName applies this to archive entry names after turning some
 * away unfolded.
 */
#include "core/path_fold.h"

#include <vector>

std::string FoldParentSteps(std::string_view input) {
  // Most names hold no step to fold: a "." or ".." step starts the name or follows a '/', and a
  // backslash would make a '/'.
  bool steps = input.find('\\') != std::string_view::npos;
  // A name such as ".profile" also sets `steps`; it takes the long way and comes back unchanged.
  for (std::size_t dot = input.find('.'); !steps && dot != std::string_view::npos; dot = input.find('.', dot + 1))
    steps = dot == 0 || input[dot - 1] == '/';
  if (!steps) return std::string(input);
  std::string name(input);
  for (char& c : name)
    if (c == '\\') c = '/';
  bool absolute = !name.empty() && name[0] == '/';
  std::string_view rest(name);
  if (absolute) rest.remove_prefix(1);
  // The parts are views into `name`, which must not change until `out` is built.
  std::vector<std::string_view> parts;
  bool changed = false;
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == ".") {
      changed = true;
    } else if (part == "..") {
      while (!parts.empty() && parts.back().empty()) parts.pop_back();
      // Empty parts were dropped first, so in "a//../b" the step removes "a" and leaves "b". A
      // relative "../../a" keeps both steps, as a kept ".." is never removed.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        changed = true;
      } else if (absolute) {
        changed = true;  // nothing above the start: the step removes only itself
      } else {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Without a folded step the name still has its backslashes turned into '/'.
  if (!changed) return name;
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

bool FoldedEntryName(std::string_view name, std::string* folded) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string_view::npos) return false;
  *folded = FoldParentSteps(name);
  return !folded->empty() && *folded != "." && *folded != ".." && folded->compare(0, 3, "../") != 0;
}
