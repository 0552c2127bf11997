#include "files/sandbox.h"

#include <optional>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "files/files_part.h"
#include "platform/link_resolve.h"
#include "settings/config.h"

namespace {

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

// The name below `from` moved below `to`: one '/' between `to` and the rest.
std::string Rerooted(std::string_view name, std::string_view from, const std::string& to) {
  std::string_view rest = name.substr(from.size());
  if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
  return to + "/" + std::string(rest);
}

// The name with its links resolved; a final '/' is kept, since a prefix may end with one.
std::optional<std::string> Resolved(std::string_view name) {
  std::optional<std::string> real = ResolveLinks(name);
  if (real && !name.empty() && name.back() == '/' && real->back() != '/') *real += '/';
  return real;
}

// The places a prefix allows: where it leads, and where its public-tree twin leads.
std::vector<std::string> AllowedPlaces(const EngineConfig& config, const std::vector<std::string>& prefixes) {
  const std::string& privateroot = config.pathhtml;
  std::vector<std::string> places;
  for (const std::string& prefix : prefixes) {
    if (std::optional<std::string> real = Resolved(prefix)) places.push_back(std::move(*real));
    if (!LiesBelow(prefix, privateroot)) continue;
    if (std::optional<std::string> real = Resolved(Rerooted(prefix, privateroot, config.physicalpathpublic)))
      places.push_back(std::move(*real));
  }
  return places;
}

bool AllowedWhereItLeads(const EngineConfig& config, const SandboxState& sandbox, std::string_view filename,
                         int kud_access_type) {
  std::optional<std::string> real = Resolved(filename);
  if (!real) return false;
  if (AnyLiesBelow(*real, AllowedPlaces(config, sandbox.sbwprivate))) return true;
  return kud_access_type == kKudRead && AnyLiesBelow(*real, AllowedPlaces(config, sandbox.sbrprivate));
}

}  // namespace

bool InSandbox(Files& files) { return files.sandbox.do_sandbox != 0; }

SkipSandbox::SkipSandbox(Files& files) : skipsandbox_(files.skipsandbox), saved_(files.skipsandbox) {
  skipsandbox_ = 1;
}
SkipSandbox::~SkipSandbox() { skipsandbox_ = saved_; }

void SandboxStart(Files& files, const Data* kudread, const Data* kudwrite) {
  SandboxState& sandbox = files.sandbox;
  sandbox.do_sandbox = 1;
  sandbox.sbrprivate = Prefixes(kudread);
  sandbox.sbwprivate = Prefixes(kudwrite);
}

void SandboxResume(Files& files, const Data* kudread, const Data* kudwrite) {
  SandboxState& sandbox = files.sandbox;
  if (IsSet(kudread)) {
    sandbox.do_sandbox = 1;
    sandbox.sbrprivate = Prefixes(kudread);
  }
  if (IsSet(kudwrite)) {
    sandbox.do_sandbox = 1;
    sandbox.sbwprivate = Prefixes(kudwrite);
  }
}

void SandboxLeave(Files& files) { files.sandbox = SandboxState(); }

void check_kud_access(const EngineConfig& config, Files& files, std::string_view filename, int kud_access_type,
                      int publicname) {
  const SandboxState& sandbox = files.sandbox;
  if (!sandbox.do_sandbox || files.skipsandbox) return;
  const std::string& privateroot = config.pathhtml;
  const std::string& publicroot = config.physicalpathpublic;
  std::string judged(filename);
  if (publicname && filename.substr(0, publicroot.size()) == publicroot)
    judged = Rerooted(filename, publicroot, privateroot);
  // Judged by the place the name leads to, never by its spelling: a link planted in an allowed
  // directory leads nowhere else, and "//" or a link into an allowed one is that directory.
  if (AllowedWhereItLeads(config, sandbox, filename, kud_access_type)) return;
  std::string_view shown = judged;
  if (shown.substr(0, privateroot.size()) == privateroot) shown.remove_prefix(privateroot.size());
  exit_message(Fmt("Illegal KUD file reference (%s)", FileNameInMessage(shown).c_str()));
}
