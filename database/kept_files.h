// A run that writes a database many times resolves its names and opens its files once: they are
// kept between built-ins, and each use checks that the name still leads to the file kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Files;
struct Settings;

constexpr std::size_t kMaxKeptFiles = 16;

// The key of a database name in the current setting (script directory and trees); empty where
// names are resolved every time (inside a sandbox, whose rules may change between built-ins).
std::string KeptFileKey(const Settings& settings, Files& files, std::string_view dbname);
// Whether a resolved name may be kept: one of the private tree alone is what the resolver picks
// again as long as a file of that name exists, which every use checks.
bool KeepableName(const Settings& settings, const std::string& physical);
