// Resuming a session: its lock, its variables, its keys and the clicked link's record, in the
// settled order, up to the page run loop.
#pragma once

#include <string>

struct Run;

// Everything up to the page run loop; a failure restarts the session (it does not return).
void PrepareResumedSession(Run& run, const std::string& linkcode, const std::string& urlkey);
