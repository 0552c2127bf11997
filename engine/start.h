// The start of every run that resumes no session: a new CGI session, a restart after a failed
// resume, and the command-line run of one page.
#pragma once

#include <string>
#include <string_view>

struct Session;
struct EngineStart;
struct Run;

// A restart sets run.engine->start.DoingExecStart, DoingExecPage and DoingExecTag (the page and
// the TAG of the new session) before it calls startmain.
int startmain(Run& run, int argc, char** argv);
int start_read_config(Run& run);

// A new session on `page` with TAG `tag`, inside the request that is running.
void RestartOnPage(Run& run, std::string_view page, std::string_view tag);

// Sets the file-creation mask to 022; the end of the run restores the old one.
void SetRunUmask(EngineStart& start);
void RestoreRunUmask(const EngineStart& start);
// read_perm_file, and the settings other parts take from it.
void ReadEngineConfiguration(Run& run);
