// Fetching a session from the member host that holds it: for a link minted by another member
// host (a holder prefix), and for a session whose variable file says it moved to another host.
#pragma once

#include <string>

struct Run;
struct Session;
struct Settings;

// The holder fetch (start-up): `p` is PATH_INFO without the holder prefix. The guest session's
// files are made and its variable file is stored locally under its session lock, which the run
// then holds (run.engine->lock.fetched_session is set); or the run restarts.
void FetchSessionFromHolder(Run& run, const std::string& holder, std::string p);
// The fetch of a moved session, entered holding the session lock, which is let go while other
// hosts are asked and held again at the end: afterwards the local variable file is the
// session's, or the run restarts. True when this run stored it from another host's answer.
bool FetchMovedSession(Run& run);
// The folder of session `session.uid` whose home is `home` under the cache root `session.pathsys`
// (which becomes that folder), its file names, and its history lock and session lock, made free
// when this host has none.
void glxU2(Session& session, const Settings& settings, const std::string& home);
// The host variables of a session that came from another member host: KARVIS.STARTCGIDIR,
// KARVIS.MEMBERNAME and SYSTEM.TIMENAME.
void SetHostVariables(Run& run);
