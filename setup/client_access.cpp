// Who may use the wizard: it installs programs and shows the staff password, so only this
// machine, and the addresses the owner lists in SetupAllow (comma-separated) in karvis.conf
// beside the program.
#include <string>

#include "setup/wizard.h"

namespace norvane {

namespace {

bool IsLoopback(const std::string& addr) {
  std::string a = addr;
  if (a.rfind("::ffff:", 0) == 0) a.erase(0, 7);
  return a == "::1" || a.rfind("127.", 0) == 0;
}

}  // namespace

bool ClientAllowed(const char* remote_addr, const ConfFile& own_conf) {
  if (!remote_addr || !*remote_addr) return false;
  std::string addr = remote_addr;
  if (IsLoopback(addr)) return true;
  std::string allowed = own_conf.Get("SetupAllow");
  std::size_t start = 0;
  while (start <= allowed.size()) {
    std::size_t comma = allowed.find(',', start);
    if (comma == std::string::npos) comma = allowed.size();
    if (comma > start && allowed.compare(start, comma - start, addr) == 0 && comma - start == addr.size())
      return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace norvane
