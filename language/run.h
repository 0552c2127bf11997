// The state of one request. The program's main function creates the one Run and passes it by
// hand (Run&) through the engine and the language, the way an interpreter passes its state; a
// built-in receives only the part its family works on, named in its registry row ("S:part").
// Everything that changes while a request runs belongs to one of these parts.
#pragma once

// includes: core
#include "core/output.h"
#include "core/run_limit.h"
#include "core/session.h"
#include "core/variables.h"

// includes: settings
#include "platform/random15.h"
#include "settings/settings.h"

// includes: database
#include "database/database.h"

// includes: files
#include "files/files_part.h"

// includes: net, images, library
#include "images/image_state.h"
#include "library/clock_offset.h"
#include "net/net_state.h"

// includes: language
#include "language/parse_state.h"

struct EngineState;

struct Run {
  // part: core session
  Session session;  // who the run serves: numbers, key, the session's file names

  // part: core output, variables, values
  Output output;    // the CGI header state and the page produced so far
  Variables vars;   // the scope stack and the variables in it
  RunLimit limit;   // the run's time bound, for its message

  // part: core errors

  // part: settings
  Settings settings;  // the configuration and the script directory of the page being run
  RandomState random;  // the pseudo-random source of RANDOM, link codes and mail boundaries

  // part: database
  Database db;  // the open database, its files, the write locks held and the search run's inputs

  // part: files
  Files files;  // the sandbox, and the files and locks the page holds

  // part: net, images, library
  NetState net;       // the socket slots and the time budget of the network built-ins
  ImageState images;  // the current GIF of the image built-ins
  ClockState clock;   // the request clock's offset, read by the date built-ins

  // part: language
  Parse parse;  // the block reader, the scanner, the parse frames, the grammar, the page run

  // part: engine
  EngineState* engine = nullptr;  // the engine's state (engine/engine_state.h); main creates it beside the run
};

// The run main created, for what cannot be handed it: the signal handlers and the fatal exit.
Run& CurrentRun();
// main's run (or a test's fresh one) becomes the current one.
void SetCurrentRun(Run& run);
