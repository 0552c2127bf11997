// The database family's context: the parts of the run its built-ins work on, handed down as
// one, as the registry's context line names them.
#pragma once

struct Database;
struct Errors;
struct Files;
struct Settings;
struct Variables;

struct DbContext {
  Variables& vars;
  Database& db;
  const Settings& settings;
  Files& files;
  Errors& errors;
};
