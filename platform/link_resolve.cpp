#include "platform/link_resolve.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// As many links as the system itself follows in one name.
constexpr int kMaxLinks = 40;

// Pushes the steps of `name` so that its first step is taken next.
void PushSteps(std::string_view name, std::vector<std::string>* pending) {
  std::size_t end = name.size();
  while (end > 0) {
    std::size_t slash = name.rfind('/', end - 1);
    std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    if (end > begin) pending->emplace_back(name.substr(begin, end - begin));
    if (slash == std::string_view::npos) break;
    end = slash;
  }
}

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
  std::vector<std::string> pending;
  PushSteps(name, &pending);
  if (name.empty() || name[0] != '/') PushSteps(WorkingDirectory(), &pending);
  std::string done;  // the resolved part; empty for the root
  bool missing = false;
  int links = 0;
  while (!pending.empty()) {
    std::string step = std::move(pending.back());
    pending.pop_back();
    if (step == ".") continue;
    if (step == "..") {
      done.erase(done.empty() ? 0 : done.rfind('/'));
      continue;
    }
    std::string next = done + "/" + step;
    struct stat st {};
    if (!missing && ::lstat(next.c_str(), &st) != 0) missing = true;
    if (missing || !S_ISLNK(st.st_mode)) {
      done = std::move(next);
      continue;
    }
    if (++links > kMaxLinks) return std::nullopt;
    std::optional<std::string> target = LinkTarget(next, static_cast<std::size_t>(st.st_size));
    if (!target) return std::nullopt;
    if (!target->empty() && (*target)[0] == '/') done.clear();
    PushSteps(*target, &pending);
  }
  return done.empty() ? std::string("/") : done;
}
