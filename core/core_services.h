// What the value layer needs from the layers above it; the engine installs them at start-up.
// Unset, each answers as a run with no configuration would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CoreServices {
  // Appends one entry to the rolling log /system/error/<type>.
  void (*error_log)(std::string_view type, std::string_view text) = nullptr;
  // True while a sub-application's sandbox is on.
  bool (*in_sandbox)() = nullptr;
  // The save time written into a session file: NOW on the plain server clock.
  std::string (*session_time_text)() = nullptr;
  // How long a session lives, in minutes (the configuration's Timeout).
  std::int64_t (*session_timeout_minutes)() = nullptr;
  // A message with the physical names below the trees' roots shortened to their script paths.
  std::string (*script_paths)(std::string_view message) = nullptr;
};
extern CoreServices core_services;
