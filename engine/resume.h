// Resuming a session: its lock, its variables, its keys and the clicked link's record, in the
// settled order; then the page run loop.
#pragma once

#include <string>

struct Run;

// Everything up to the page run loop; a failure restarts the session (it does not return).
void PrepareResumedSession(Run& run, const std::string& linkcode, const std::string& urlkey);
// PrepareResumedSession, then the page run loop.
void ResumeSession(Run& run, const std::string& linkcode, const std::string& urlkey);
// The host variables of a session that came from another member host: KARVIS.STARTCGIDIR,
// KARVIS.MEMBERNAME and SYSTEM.TIMENAME.
void SetHostVariables(Run& run);
