#include "engine/main.h"

#include <new>
#include <string_view>

#include "core/memory.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/version.h"
#include "engine/routing.h"
#include "engine/run_deadline.h"
#include "engine/session_services.h"
#include "engine/start.h"
#include "language/run.h"
#include "platform/signals.h"

int karvis_main(int argc, char** argv) {
  // The run is there before anything that may end the process needs it.
  EngineRun<> program;
  Run& run = program.run;
  SetCurrentRun(run);
  InstallAllocationFailureHandler();
  TuneAllocatorForOneRequest();
  IgnoreBrokenPipe();
  IgnoreFileSizeLimit();
  EndOnServerTermination();
  // Outside a web server, without a page to run there is nothing to do; the options are no page.
  if (!ourGetenv("PATH_INFO") && !ourGetenv("GATEWAY_INTERFACE")) {
    std::string_view option = argc >= 2 ? argv[1] : "";
    if (option == "--version") {
      WriteStdout(run.output, "karvis " + std::string(karvisversion) + "\n");
      ExitProcess(run.output, 0);
    }
    bool help = option == "--help" || option == "-h";
    if (argc < 2 || help) {
      WriteStdout(run.output,
                  "Usage: karvis page.html [configfile]\n"
                  "       karvis --help | -h | --version\n"
                  "Runs the page file as one code block and prints what it displays. The page is named from\n"
                  "the current directory, or from the trees that configfile (a karvis.conf) names. Under a\n"
                  "web server karvis runs as a CGI program instead.\n");
      ExitProcess(run.output, help ? 0 : 1);
    }
  }
  int code = 0;
  try {
    code = RouteRequest(run, argc, argv);
    SweepOnceAnswered(run);
  } catch (const std::bad_alloc&) {
    // What the library throws for a size no allocation could have (an array's length).
    AllocationFailed(0, "new");
  }
  ExitProcess(run.output, code);
}
