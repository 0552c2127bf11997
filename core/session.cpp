#include "core/session.h"

void Session::BuildSessionFileNames() {
  std::string base = pathsys + "/" + uid;
  fsys = pathsys + "/server.sys";
  ofile = base + ".out";
  vtable = base + ".v";
  fulock = base + ".opn";
  tempfile = base + ".temp";
  myflock = base + ".lck";
  sessionheader = base + ".a";
  sessiondata = base + ".b";
}
