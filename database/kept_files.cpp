#include "database/kept_files.h"

#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "database/db_frame.h"

std::string KeptFileKey(std::string_view dbname) {
  if (InSandbox()) return {};
  const Settings& settings = database_hooks.settings();
  const std::string* parts[] = {&settings.currentdirectory, &settings.config.pathhtml, &settings.config.physicalpathpublic};
  std::size_t size = dbname.size();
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

bool KeepableName(const std::string& physical) {
  const EngineConfig& c = database_hooks.settings().config;
  // A name the public tree holds too could be the public pick of the resolver.
  return !physical.empty() && LiesInTree(physical, c.pathhtml) && (c.pathhtml == c.physicalpathpublic || !LiesInTree(physical, c.physicalpathpublic));
}
