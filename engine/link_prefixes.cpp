#include "engine/link_prefixes.h"

#include "core/data.h"
#include "core/variables.h"
#include "language/run.h"
#include "settings/config.h"
#include "core/session_globals.h"

std::string startpath, overlayspath;
std::string cgidir;
std::string startstring, karvisstring;
std::string bstring;
std::string fixpathstring;
std::string kudreturnstring;

namespace {

// Scheme, "www.", domain and port: what comes before the CGI directory in an absolute link.
std::string ServerPrefix() {
  const EngineConfig& c = engine_config;
  return c.servicetype + "://" + c.wwwstring + c.domainname + c.portnum;
}

void BuildProgramStrings(const std::string& e) {
  startstring = cgidir + "/start" + e;
  karvisstring = cgidir + "/karvis" + e;
}

}  // namespace

std::string ProgramExtension() {
  const std::string& ext = engine_config.overlaysextension;
  if (ext.empty()) return ".exe";
  return "." + ext.substr(0, 19);
}

void BuildResumeLinkPrefixes() {
  std::string e = ProgramExtension();
  startpath = "start" + e;
  overlayspath = "karvis" + e;
  Data* dir = GetData(CurrentRun().vars, "KARVIS.STARTCGIDIR", "BuildResumeLinkPrefixes");
  cgidir = dir->first();
  DataFreeIfNecessary(dir, "BuildResumeLinkPrefixes");
  BuildProgramStrings(e);
  std::string view = std::to_string(sessionnumber);
  std::string host = HomeName == engine_config.MemberName ? std::string() : HomeName + ":";
  fixpathstring = "/karvis" + e + "/" + host + cachesubdir + uid + "." + view;
  bstring = ServerPrefix() + cgidir + fixpathstring;
  kudreturnstring = cachesubdir + uid + "." + view;
}

void BuildNewSessionLinkPrefixes(long userno) {
  std::string e = ProgramExtension();
  BuildProgramStrings(e);
  fixpathstring = "/karvis" + e + "/" + cachesubdir + std::to_string(userno) + ".1";
  bstring = ServerPrefix() + cgidir + fixpathstring;
}
