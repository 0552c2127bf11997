// The state of one request. The program's main function creates the one Run and passes it by
// hand (Run&) through the engine and the language, the way an interpreter passes its state; a
// built-in receives only the part its family works on, named in its registry row ("S:part").
// Everything that changes while a request runs belongs to one of these parts.
#pragma once

#include "core/errors.h"
#include "core/output.h"
#include "core/run_limit.h"
#include "core/session.h"
#include "core/variables.h"
#include "database/database.h"
#include "files/files_part.h"
#include "images/image_state.h"
#include "language/engine_services.h"
#include "language/parse_state.h"
#include "language/run_services.h"
#include "library/clock_offset.h"
#include "net/net_state.h"
#include "platform/random15.h"
#include "settings/settings.h"

struct EngineState;

struct Run {
  // The parts that read one another's state are linked here: a run is never copied or moved.
  // The engine's services for this run come with it (engine/session_services.h makes both).
  explicit Run(EngineServices& engine_side) : engine_services(engine_side), output(engine_side) {
    vars.sandbox_on = &files.sandbox.do_sandbox;
    errors.services = &services;
    files.member_hosts = &services;
    vars.image_records = &services;
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The session's part in the exits, the page view's output and links.
  EngineServices& engine_services;

  Session session;     // who the run serves: numbers, key, the session's file names
  Output output;       // the CGI header state and the page produced so far
  Errors errors;       // the failure message, the block's script errors, how messages are shown
  Variables vars;      // the scope stack and the variables in it
  RunLimit limit;      // the run's time bound, for its message
  Settings settings;   // the configuration and the script directory of the page being run
  RandomState random;  // the pseudo-random source of RANDOM, link codes and mail boundaries

  // The built-in families' own state.
  Database db;        // the open database, its files, the write locks held, the search's inputs
  Files files;        // the sandbox, and the files and locks the page holds
  NetState net;       // the socket slots and the time budget of the network built-ins
  ImageState images;  // the current GIF of the image built-ins
  ClockState clock;   // the request clock's offset, read by the date built-ins

  Parse parse;  // the block reader, the scanner, the parse frames, the grammar, the page run
  // The engine's state (engine/engine_state.h): language sits below the engine and sees only
  // the pointer; main creates it beside the run.
  EngineState* engine = nullptr;

  RunServices services{*this};
};

// The database part as a built-in of the family enters it: the lock mode taken from
// KARVIS.DBLOCKTYPE, which the configuration sets and a page may change.
Database& DatabasePart(Run& run);

// The run main created, for what cannot be handed it: the signal handlers and the fatal exit.
Run& CurrentRun();
// main's run (or a test's fresh one) becomes the current one.
void SetCurrentRun(Run& run);
