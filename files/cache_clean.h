// Session cache cleaning and the engine's program files in the CGI directory: CLEANCACHE,
// KARVISCTC and KARVISDFC. All three are refused inside a sandbox.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "files/file_context.h"

struct Data;
struct Session;
struct Files;

// CLEANCACHE: deletes every session idle longer than `minutesold` minutes from the bucket
// directories ("00" to "99") of the cache root and of its subdirectories; answers the number
// deleted. The running session and those a live run holds are never deleted; the temporary files
// of runs that died go too. `subdir` and
// `is_recursive` are the form's constants (empty and 0): the walk starts at the cache root, the parent of `session`'s
// bucket.
Data* do_cleancache(Files& files, const Session& session, Data* minutesold, const char* subdir, int is_recursive);
// Deletes the expired sessions of one bucket directory (modified before `oldtime`) and the
// temporary files that runs which died left there; answers how many sessions. `session`, when
// its bucket is `cdir`, is spared.
int cleanupcache(const Session& session, const std::string& cdir, std::time_t oldtime);
// The removal of expired sessions that runs by itself, so that visitors and scanners cannot fill
// the cache: of the bucket of a new session (numbered `own_number`), the next kSweepLooks session numbers of a walk
// through all of them are judged (the walk's place is kept in the bucket's "server.swp"; one sweep
// of a bucket at a time), and at most kSweepRemovals sessions removed: those whose variable file
// says they expired under `timeout_minutes` (as a resume judges), or that have none, and that no
// live run holds. Answers how many went. The work is bounded whatever the number of sessions.
constexpr std::size_t kSweepLooks = 256;
constexpr int kSweepRemovals = 64;
int SweepExpiredSessions(const std::string& bucket, std::string_view own_number, std::int64_t timeout_minutes);
// Whether a live run holds session `number` of the bucket `cdir`: its session lock is held by a
// process that keeps it locked, or holds a time that is not stale. CLEANCACHE and the sweep never
// remove such a session.
bool HeldByLiveRun(const std::string& cdir, std::string_view number);
// Deletes one session's files (its number as its file names have it) from its bucket directory.
void deletesession(const std::string& cdir, std::string_view number);

// KARVISCTC: installs a file that carries the engine's marker into the CGI directory under its
// base name, executable; "TRUE" or "ERROR".
Data* do_mftoc(const FileContext& cx, Data* fname);
// KARVISDFC: deletes the engine file of that base name from the CGI directory; "TRUE" when it
// is gone (also when there was none), "ERROR" when it stays or is no engine file.
Data* do_dffrc(const FileContext& cx, Data* fname);
// 1 when the open file holds the engine's marker anywhere.
int lssols(std::FILE* infile);
