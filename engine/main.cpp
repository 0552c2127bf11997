#include "engine/main.h"

#include "core/memory.h"
#include "core/mystring.h"
#include "core/output.h"
#include "engine/startmain.h"

#ifdef KARVIS_SANITIZE
// A request is a whole process: what is left at the exit is released by the exit itself.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int karvis_main(int argc, char** argv) {
  InstallAllocationFailureHandler();
  // A run with program arguments is a command-line run only outside a web server.
  if (!ourGetenv("PATH_INFO") && argc > 1 && !ourGetenv("GATEWAY_INTERFACE")) {
    startmain(argc, argv);
    ExitProcess(0);
  }
  WriteStdout("Usage: karvis page.html [configfile]\n");
  ExitProcess(1);
}
