#include "engine/main.h"

#include <string_view>

#include "core/memory.h"
#include "core/mystring.h"
#include "core/output.h"
#include "engine/engine_hooks.h"
#include "engine/engine_state.h"
#include "engine/routing.h"
#include "engine/run_deadline.h"
#include "language/run.h"
#include "platform/signals.h"

#ifdef KARVIS_SANITIZE
// A request is a whole process: what is left at the exit is released by the exit itself.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int karvis_main(int argc, char** argv) {
  // The run is there before anything that may end the process needs it.
  Run run;
  EngineState engine;
  run.engine = &engine;
  SetCurrentRun(run);
  InstallAllocationFailureHandler();
  TuneAllocatorForOneRequest();
  IgnoreBrokenPipe();
  IgnoreFileSizeLimit();
  EndOnServerTermination();
  InstallEngineHooks(run.output);
  // Outside a web server, without a page to run there is nothing to do; "--help" is no page.
  if (!ourGetenv("PATH_INFO") && !ourGetenv("GATEWAY_INTERFACE")) {
    bool help = argc >= 2 && std::string_view(argv[1]) == "--help";
    if (argc < 2 || help) {
      WriteStdout(run.output, "Usage: karvis page.html [configfile]\n"
                  "Runs the page file as one code block and prints what it displays. The page is named from\n"
                  "the current directory, or from the trees that configfile (a karvis.conf) names. Under a\n"
                  "web server karvis runs as a CGI program instead.\n");
      ExitProcess(run.output, help ? 0 : 1);
    }
  }
  RouteRequest(run, argc, argv);
  ExitProcess(run.output, 0);
}
