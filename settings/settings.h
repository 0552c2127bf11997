// The settings part of a run: the configuration and the script directory of the page being run.
#pragma once

#include <string>

#include "settings/config.h"

struct Settings {
  EngineConfig config;           // karvis.conf and the /system/conf lists, read at start-up
  std::string currentdirectory;  // empty or beginning with '/'; the page run loop, SYSCD and BASE set it
};
