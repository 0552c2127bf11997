// The CGI entry: decides from PATH_INFO (and the program arguments) what kind of run this is and
// starts, resumes or serves accordingly.
#pragma once

struct Run;

// The start-up steps of a run, then its page run loop; answers the process's exit code (1 after a
// restart). A new session asked for inside the request (NewSessionRequest) is started here.
int RouteRequest(Run& run, int argc, char** argv);
