// The system table server.sys (and its copy server.bak) of a cache subdirectory: five 10-byte
// decimal fields counting the sessions started, read and written under the server-wide lock.
#pragma once

#include <ctime>
#include <string>

struct SystemTable {
  long maxuserno = 300;
  long totalusers = 0;
  long todayusers = 0;
  long todaydate = 0;
  long nextuserno = 0;
};

constexpr std::size_t kSystemTableSize = 50;

struct EngineSessionLock;
struct Run;
struct Session;

// Completes pathsys with the host (when it is not this member) and the cache subdirectory, and
// names the system table's two files.
void FixPathsys(Run& run, const std::string& hostname);
// The day of the month of `locdatenow` in local time.
int GetStartDay(std::time_t locdatenow);
// Reads the table and counts the new session; when both copies are missing, clears the cache
// subdirectory and starts anew.
SystemTable load_system_table(Run& run, int day, std::time_t locdatenow);
void save_system_table(EngineSessionLock& lock, const Session& session, const SystemTable& table, int day);
// The 50 bytes of a table: each field "%ld", at most 9 digits, NUL-padded to 10.
std::string fillsysbuff(const SystemTable& table, int day);
// The table's fields from its 50 bytes.
SystemTable ParseSystemTable(const std::string& bytes);
// Removes the leftover files of a session number.
void deleteusr(const Session& session, long myuserno);
// Allocates a new session number and creates the session's first lock files.
void glxU(Run& run, std::time_t locdatenow, long* userno);
