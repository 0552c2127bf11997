// The names a directory holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Every name in the directory but "." and "..", sorted bytewise; nullopt when it cannot be read.
std::optional<std::vector<std::string>> DirectoryNames(const std::string& path);
