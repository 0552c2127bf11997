#include "platform/link_resolve.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// As many links as the system itself follows in one name.
constexpr int kMaxLinks = 40;

std::optional<std::string> LinkTarget(const std::string& link, std::size_t size_hint) {
  std::string target(size_hint + 1, '\0');
  while (true) {
    ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // the link was changed meanwhile into a longer one
  }
}

std::string WorkingDirectory() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

}  // namespace

std::optional<std::string> ResolveLinks(std::string_view name) {
  // The steps still to take are read from `rest`, which views `name` until a link (or the working
  // directory) makes text of its own: most names hold no link, and cost one buffer.
  std::string owned;
  std::string_view rest = name;
  if (name.empty() || name[0] != '/') {
    owned = WorkingDirectory().append("/").append(name);
    rest = owned;
  }
  std::string done;  // the resolved part; empty for the root
  done.reserve(name.size() + 32);
  bool missing = false;
  int links = 0;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view step = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      done.erase(done.empty() ? 0 : done.rfind('/'));
      continue;
    }
    std::size_t before = done.size();
    done.append("/").append(step);
    struct stat st {};
    if (!missing && ::lstat(done.c_str(), &st) != 0) missing = true;
    if (missing || !S_ISLNK(st.st_mode)) continue;
    if (++links > kMaxLinks) return std::nullopt;
    std::optional<std::string> target = LinkTarget(done, static_cast<std::size_t>(st.st_size));
    if (!target) return std::nullopt;
    done.resize(before);
    if (!target->empty() && (*target)[0] == '/') done.clear();
    // The link's target is taken before what followed the link.
    owned = std::move(target->append("/").append(rest));
    rest = owned;
  }
  if (done.empty()) done = "/";
  return done;
}
