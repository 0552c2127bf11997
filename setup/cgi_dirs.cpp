// The CGI-directory page's search: the subdirectories of the document root, and those of its
// parent whose names sound like a CGI directory.
#include <string>
#include <vector>

#include "platform/directories.h"
#include "setup/file_helpers.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

// The length up to which classes 2 and 3 may fill the list; class 1 is not held to it.
constexpr std::size_t kListed = 5;

// 1 when the directory holds the setup program, 2 when it holds the engine or its
// configuration, 0 otherwise.
int ClassOfEntries(const std::string& dir, const std::string& tpgm) {
  std::vector<std::string> names;
  if (!ReadDirectoryNames(dir, &names)) return 0;
  int best = 0;
  for (const std::string& n : names) {
    // The setup program outranks everything, so it ends the scan at once; an engine file only sets
    // best, because the setup program may still follow.
    if (n == tpgm) return 1;
    if (n == "start" || n == "start.cgi" || n == "karvis" || n == "karvis.cgi" || n == "karvis.conf" ||
        n == "NORVANE.EXE")
      best = 2;
  }
  return best;
}

bool SoundsLikeCgi(const std::string& name) {
  return name.find("bin") != std::string::npos || name.find("cgi") != std::string::npos ||
         name.find("script") != std::string::npos;
}

// Index 0 to 2 holds priority 1 to 3, each in the order found; priority 0 must not be passed in.
struct Lists {
  std::vector<std::string> by_class[3];
  // AddToCGIList
  void Add(const std::string& filename, int priority) { by_class[priority - 1].push_back(filename); }
};

void Search(const std::string& dir, const std::string& tpgm, bool only_cgi_names, Lists& lists) {
  std::vector<std::string> names;
  if (!ReadDirectoryNames(dir, &names)) return;
  for (const std::string& n : names) {
    std::string path = (dir == "/" ? "" : dir) + "/" + n;
    if (!IsDirectoryNotLink(path)) continue;
    if (only_cgi_names && !SoundsLikeCgi(n)) continue;
    int c = ClassOfEntries(path, tpgm);
    // Class 3 is a directory known by its name alone. With only_cgi_names set, the name has
    // already passed the test above.
    if (c == 0 && (only_cgi_names || SoundsLikeCgi(n))) c = 3;
    if (c != 0) lists.Add(path, c);
  }
}

}  // namespace

std::vector<CgiCandidate> GetLikelyCGIDirs(const std::string& droot, const std::string& tpgm) {
  Lists lists;
  std::string root = WithoutTrailingSlash(droot);
  Search(root, tpgm, false, lists);
  std::size_t slash = root.rfind('/');
  // For /srv/www/html this also searches /srv/www; for /www the slash is at 0, so the file
  // system's root is not searched.
  if (slash != std::string::npos && slash > 0) Search(root.substr(0, slash), tpgm, true, lists);
  std::vector<CgiCandidate> out;
  for (const std::string& p : lists.by_class[0]) out.push_back({p, 1});
  // With two directories of class 1, one of class 2 and four of class 3, the list takes 2 + 1 + 2.
  for (int c = 1; c < 3; ++c)
    for (const std::string& p : lists.by_class[c])
      if (out.size() < kListed) out.push_back({p, c + 1});
  return out;
}

}  // namespace norvane
