#include "engine/member_server.h"

#include <string>

#include "core/errors.h"
#include "core/output.h"
#include "core/session_globals.h"

void cluster_exit(std::string_view msg) {
  ofile = pathsys + "/" + uid + ".out";
  WriteStdout("Content-type: Unknown/cgi\n\n");
  WriteStdout("vdataERR:");
  WriteStdout(msg);
  ErrorLog("cluster.txt", msg);
  ExitProcess(0);
}

// Member hosts are not served yet: every request gets the error reply.
void do_mrequest() { cluster_exit("Member-host requests are not served"); }
