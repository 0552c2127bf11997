// The settings part of a run: the configuration, the script directory of the page being run and
// the clock it reads.
#pragma once

#include <string>

#include "platform/clock.h"
#include "settings/config.h"

struct Settings {
  EngineConfig config;           // karvis.conf and the /system/conf lists, read at start-up
  std::string currentdirectory;  // empty or beginning with '/'; the page run loop, SYSCD and BASE set it
  ServerClockFunction server_clock = RealServerClock;  // the clock the run reads; tests fix it
};
