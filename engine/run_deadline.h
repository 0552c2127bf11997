// The bound on a request's page run (karvis.conf RunLimit).
#pragma once

// Arms it once per request, from the configuration just read; nothing in a command-line run.
void ArmRunLimit();
// The page is done: saving the session and sending the page are not cut short.
void DisarmRunLimit();
