// The start of a run that resumes no session; for now the command-line run of one page.
#pragma once

#include <string>

extern std::string first_page;  // the page the run starts on
extern std::string cgidir;

int startmain(int argc, char** argv);
