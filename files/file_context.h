// The files family's context: the parts of the run its built-ins work on, handed down as one,
// as the registry's context line names them. The path resolvers below the built-ins take only
// the settings and files they read.
#pragma once

struct Errors;
struct Files;
struct Settings;
struct Variables;

struct FileContext {
  Variables& vars;
  const Settings& settings;
  Files& files;
  Errors& errors;
};
