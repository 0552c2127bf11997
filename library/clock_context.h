// The date family's context: the parts of the run the request clock is read with (the hour
// offset of time.conf is kept in the variables), handed down as one, as the registry's context
// line names them.
#pragma once

struct ClockState;
struct Errors;
struct Settings;
struct Variables;

struct ClockContext {
  Variables& vars;
  const Settings& settings;
  Errors& errors;
  ClockState& clock;
};
