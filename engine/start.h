// The start of every run that resumes no session: a new CGI session, a new session started inside
// the request (a restart after a failed step, a sub-application), and the command-line run of one
// page.
#pragma once

struct Run;

// A session started inside the request has run.engine->start.DoingExecStart, DoingExecPage and
// DoingExecTag set (the page and the TAG of the new session) when RouteRequest calls startmain.
int startmain(Run& run, int argc, char** argv);
int start_read_config(Run& run);

// read_perm_file, and the settings other parts take from it.
void ReadEngineConfiguration(Run& run);
