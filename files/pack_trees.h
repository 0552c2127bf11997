// What the pack built-ins share: the pack file's name, the base directories of the two trees,
// and the answers.
#pragma once

#include <string>
#include <string_view>

struct Data;
struct Settings;
struct Files;

// A directory on both trees.
struct TreePair {
  std::string privatedir;
  std::string publicdir;
};

// The current directory without its leading and trailing '/' (empty at the top).
std::string CurrentRelative(const Settings& settings);
// The current directory on both trees (the roots for an empty one).
TreePair CurrentBases(const Settings& settings);
// `name` below both sides of `base`: below the roots when it begins with '/'.
TreePair Below(const Settings& settings, const TreePair& base, std::string_view name);
// Both sides lie inside their trees, and neither in the session cache.
bool InsideTrees(const Settings& settings, const TreePair& dirs);

// Creates `path` below `base` and the missing directories on its way; "OK" or the message.
std::string AddDirectory(const std::string& base, std::string_view path);

// The physical name of the pack file argument (resolved for writing, also when reading).
std::string PackPhysicalName(const Settings& settings, Files& files, const Data* packfile);
// Reads the whole pack; false when it cannot be opened.
bool ReadPack(const std::string& physical, std::string* bytes);

Data* PackAnswer(std::string_view message);  // "OK" succeeds, anything else fails
Data* SandboxRefusal();
