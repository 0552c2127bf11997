#include "engine/main.h"

#include "core/memory.h"
#include "core/mystring.h"
#include "core/output.h"
#include "engine/engine_hooks.h"
#include "engine/routing.h"
#include "engine/run_deadline.h"
#include "platform/signals.h"

#ifdef KARVIS_SANITIZE
// A request is a whole process: what is left at the exit is released by the exit itself.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int karvis_main(int argc, char** argv) {
  InstallAllocationFailureHandler();
  TuneAllocatorForOneRequest();
  IgnoreBrokenPipe();
  EndOnServerTermination();
  InstallEngineHooks();
  // Outside a web server and without a page to run there is nothing to do.
  if (!ourGetenv("PATH_INFO") && argc < 2 && !ourGetenv("GATEWAY_INTERFACE")) {
    WriteStdout("Usage: karvis page.html [configfile]\n");
    ExitProcess(1);
  }
  RouteRequest(argc, argv);
  ExitProcess(0);
}
