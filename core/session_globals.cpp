/*
 * Holds the session's identity and file names as process-wide variables. BuildSessionFileNames
 * copies pathsys and uid into the names, so both must be set before the call, and a later change
 * needs another call.
 */
#include "core/session_globals.h"

std::string HomeName;
std::string pathsys;
std::string cachesubdir;
std::string uid;
long sessionnumber = 0;
long linkpageview = 0;
std::string sessionkey;
std::string ExpLink;
std::string fsys, ofile, vtable, fulock, tempfile, myflock;
std::string sessionheader, sessiondata;
std::string ifileln;
std::string oldsessiontime;
long datenow = 0;
int doing_start = 0;
long inputindex = 0;
std::string ifile;

void BuildSessionFileNames() {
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
