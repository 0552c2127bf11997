#include "database/kept_files.h"

#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "settings/settings.h"

namespace {

constexpr std::size_t kKeyExtensionRoom = 8;

}  // namespace

std::string KeptFileKey(const Settings& settings, Files& files, std::string_view dbname) {
  if (InSandbox(files)) return {};
  const std::string* parts[] = {&settings.currentdirectory, &settings.config.pathhtml,
                                &settings.config.physicalpathpublic};
  // Room for the extension a kept file's key adds too.
  std::size_t size = dbname.size() + kKeyExtensionRoom;
  for (const std::string* part : parts) size += 1 + part->size();
  std::string key;
  key.reserve(size);
  key += dbname;
  for (const std::string* part : parts) {
    key += '\n';
    key += *part;
  }
  return key;
}

bool KeepableName(const Settings& settings, const std::string& physical) {
  const EngineConfig& c = settings.config;
  // A name the public tree holds too could be the public pick of the resolver.
  return !physical.empty() && LiesInTree(physical, c.pathhtml) &&
         (c.pathhtml == c.physicalpathpublic || !LiesInTree(physical, c.physicalpathpublic));
}
