// The net family's context: the parts of the run its built-ins that reach past their socket
// slots work on (mail, web pages, mailboxes, other member hosts), handed down as one, as the
// registry's context line names them.
#pragma once

#include "library/clock_context.h"

struct ClockState;
struct Errors;
struct Files;
struct NetState;
struct Settings;
struct Variables;

struct NetContext {
  Variables& vars;
  const Settings& settings;
  NetState& net;
  Files& files;
  Errors& errors;
  ClockState& clock;

  // The request clock, for the mail's Date header.
  ClockContext Clock() const { return {vars, settings, errors, clock}; }
};
