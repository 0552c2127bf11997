// Fetching a session from the member host that holds it: for a link minted by another member
// host (a holder prefix), and for a session whose variable file says it moved to another host.
#pragma once

#include <string>

struct Run;

// The holder fetch (start-up): `p` is PATH_INFO without the holder prefix. The guest session's
// files are made and its variable file is stored locally under its session lock, which the run
// then holds (run.engine->lock.fetched_session is set); or the run restarts.
void FetchSessionFromHolder(Run& run, const std::string& holder, std::string p);
// The fetch of a moved session (under the session lock): afterwards the local variable file is
// the session's again, or the run restarts. True when it came from another host; false when the
// host it was handed to never took it and the copy the stub kept is the session again.
bool FetchMovedSession(Run& run, const std::string& newhost);
// The host variables of a session that came from another member host: KARVIS.STARTCGIDIR,
// KARVIS.MEMBERNAME and SYSTEM.TIMENAME.
void SetHostVariables(Run& run);
