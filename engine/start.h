// The start of every run that resumes no session: a new CGI session, a new session started inside
// the request (a restart after a failed step, a sub-application), and the command-line run of one
// page.
#pragma once

struct NewSessionRequest;
struct Run;

// Starts a session: the request's own (`inside` null), or the one a step of the request asked
// for, which takes its first page and TAG from `inside` and the configuration the request read.
int startmain(Run& run, int argc, char** argv, const NewSessionRequest* inside);

// read_perm_file, once per request, and the settings other parts take from it.
void ReadEngineConfiguration(Run& run);

// The sweep of expired sessions a start was due to do, once the answer has been sent.
void SweepOnceAnswered(Run& run);
