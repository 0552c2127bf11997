// The start of every run that resumes no session: a new CGI session, a restart after a failed
// resume, and the command-line run of one page.
#pragma once

#include <string>
#include <string_view>

// Set by a restart before it calls startmain: the page and the TAG of the new session.
extern int DoingExecStart;
extern std::string DoingExecPage;
extern std::string DoingExecTag;

int startmain(int argc, char** argv);
int start_read_config();

// A new session on `page` with TAG `tag`, inside the request that is running.
void RestartOnPage(std::string_view page, std::string_view tag);

// Sets the file-creation mask to 022; the end of the run restores the old one.
void SetRunUmask();
void RestoreRunUmask();
// read_perm_file, and the settings other parts take from it.
void ReadEngineConfiguration();
