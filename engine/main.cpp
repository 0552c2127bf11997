#include "engine/main.h"

#include "core/memory.h"
#include "core/output.h"

#ifdef KARVIS_SANITIZE
// A request is a whole process: what is left at the exit is released by the exit itself.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int karvis_main(int argc, char** argv) {
  InstallAllocationFailureHandler();
  WriteStdout("Usage: karvis page.html [configfile]\n");
  ExitProcess(1);
}
