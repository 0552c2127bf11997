// Who may use the wizard: it installs programs and shows the staff password, so only this
// machine, and the addresses the owner lists in SetupAllow (comma-separated) in karvis.conf
// beside the program.
#include <string>
#include <string_view>

#include "core/mystring.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

bool IsLoopback(const std::string& addr) {
  std::string a = addr;
  if (a.rfind("::ffff:", 0) == 0) a.erase(0, 7);
  return a == "::1" || a.rfind("127.", 0) == 0;
}

// The host and port of an Origin or Referer value: what follows "scheme://" up to the next '/'.
std::string_view Authority(std::string_view url) {
  std::size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  url.remove_prefix(start + 3);
  return url.substr(0, url.find('/'));
}

}  // namespace

bool PostFromThisSite(const char* origin, const char* referer, const char* host) {
  for (const char* value : {origin, referer}) {
    if (!value) continue;
    // A browser names the page that sent the form; another site's page (or none, "null") installs nothing.
    if (!host || !*host || !EqualsIgnoreCase(Authority(value), host)) return false;
  }
  return true;
}

bool ClientAllowed(const char* remote_addr, const ConfFile& own_conf) {
  if (!remote_addr || !*remote_addr) return false;
  std::string addr = remote_addr;
  if (IsLoopback(addr)) return true;
  std::string allowed = own_conf.Get("SetupAllow");
  std::size_t start = 0;
  while (start <= allowed.size()) {
    std::size_t comma = allowed.find(',', start);
    if (comma == std::string::npos) comma = allowed.size();
    if (comma > start && allowed.compare(start, comma - start, addr) == 0 && comma - start == addr.size()) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace norvane
