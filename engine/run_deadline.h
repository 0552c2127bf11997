// The bound on a request's page run (karvis.conf RunLimit).
#pragma once

struct Run;

// Arms it once per request, when its page run starts; nothing in a command-line run.
void ArmRunLimit(Run& run);
// A request the web server ends (its client has gone) releases its locks: at the next token of
// the page, or from the watch a second later.
void EndOnServerTermination();
// The page is done: saving the session and sending the page are not cut short.
void DisarmRunLimit();
