#include "files/sandbox.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "settings/config.h"

int skipsandbox = 0;

namespace {

SandboxState sandbox;

std::vector<std::string> Prefixes(const Data* value) {
  std::vector<std::string> prefixes;
  if (!value || value->type != DATA_TEXT) return prefixes;
  for (const std::string& cell : value->text)
    if (!cell.empty()) prefixes.push_back(cell);
  return prefixes;
}

bool IsSet(const Data* value) {
  return value && value->type == DATA_TEXT && !value->first().empty() && !EqualsIgnoreCase(value->first(), "ERROR");
}

// `name` lies at or below `prefix`: the prefix ends with '/', or the name ends or goes on with '/'.
bool LiesBelow(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  return prefix.back() == '/' || name.size() == prefix.size() || name[prefix.size()] == '/';
}

bool AnyLiesBelow(std::string_view name, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes)
    if (LiesBelow(name, prefix)) return true;
  return false;
}

}  // namespace

const SandboxState& CurrentSandbox() { return sandbox; }

void SandboxStart(const Data* kudread, const Data* kudwrite) {
  sandbox.do_sandbox = 1;
  sandbox.sbrprivate = Prefixes(kudread);
  sandbox.sbwprivate = Prefixes(kudwrite);
}

void SandboxResume(const Data* kudread, const Data* kudwrite) {
  if (IsSet(kudread)) {
    sandbox.do_sandbox = 1;
    sandbox.sbrprivate = Prefixes(kudread);
  }
  if (IsSet(kudwrite)) {
    sandbox.do_sandbox = 1;
    sandbox.sbwprivate = Prefixes(kudwrite);
  }
}

void SandboxLeave() { sandbox = SandboxState(); }

void check_kud_access(std::string_view filename, int kud_access_type, int publicname) {
  if (!sandbox.do_sandbox || skipsandbox) return;
  const std::string& privateroot = engine_config.pathhtml;
  const std::string& publicroot = engine_config.physicalpathpublic;
  std::string judged(filename);
  if (publicname && filename.substr(0, publicroot.size()) == publicroot) {
    // The private form of the name: one '/' between the private root and the rest.
    std::string_view rest = filename.substr(publicroot.size());
    if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    judged = privateroot + "/" + std::string(rest);
  }
  if (AnyLiesBelow(judged, sandbox.sbwprivate)) return;
  if (kud_access_type == kKudRead && AnyLiesBelow(judged, sandbox.sbrprivate)) return;
  std::string_view shown = judged;
  if (shown.substr(0, privateroot.size()) == privateroot) shown.remove_prefix(privateroot.size());
  exit_message(Fmt("Illegal KUD file reference (%s)", FileNameInMessage(shown).c_str()));
}
