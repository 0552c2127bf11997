// The CGI entry: decides from PATH_INFO (and the program arguments) what kind of run this is and
// starts, resumes or serves accordingly.
#pragma once

struct Run;

// The start-up steps of a run; answers 0 after the page run loop.
int RouteRequest(Run& run, int argc, char** argv);
// What error reporting and the configuration reader need from the session code.
void InstallSessionHooks();
