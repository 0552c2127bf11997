#include "engine/link_prefixes.h"

#include "core/data.h"
#include "core/variables.h"
#include "language/run.h"
#include "settings/config.h"
#include "language/run.h"

std::string startpath, overlayspath;
std::string cgidir;
std::string startstring, karvisstring;
std::string bstring;
std::string fixpathstring;
std::string kudreturnstring;

namespace {

// Scheme, "www.", domain and port: what comes before the CGI directory in an absolute link.
std::string ServerPrefix() {
  const EngineConfig& c = CurrentRun().settings.config;
  return c.servicetype + "://" + c.wwwstring + c.domainname + c.portnum;
}

void BuildProgramStrings(const std::string& e) {
  startstring = cgidir + "/start" + e;
  karvisstring = cgidir + "/karvis" + e;
}

}  // namespace

std::string ProgramExtension() {
  const std::string& ext = CurrentRun().settings.config.overlaysextension;
  if (ext.empty()) return ".exe";
  return "." + ext.substr(0, 19);
}

void BuildResumeLinkPrefixes() {
  Session& session = CurrentRun().session;
  std::string e = ProgramExtension();
  startpath = "start" + e;
  overlayspath = "karvis" + e;
  Data* dir = GetData("KARVIS.STARTCGIDIR", "BuildResumeLinkPrefixes");
  cgidir = dir->first();
  DataFreeIfNecessary(dir, "BuildResumeLinkPrefixes");
  BuildProgramStrings(e);
  std::string view = std::to_string(session.sessionnumber);
  std::string host = session.HomeName == CurrentRun().settings.config.MemberName ? std::string() : session.HomeName + ":";
  fixpathstring = "/karvis" + e + "/" + host + session.cachesubdir + session.uid + "." + view;
  bstring = ServerPrefix() + cgidir + fixpathstring;
  kudreturnstring = session.cachesubdir + session.uid + "." + view;
}

void BuildNewSessionLinkPrefixes(long userno) {
  Session& session = CurrentRun().session;
  std::string e = ProgramExtension();
  BuildProgramStrings(e);
  fixpathstring = "/karvis" + e + "/" + session.cachesubdir + std::to_string(userno) + ".1";
  bstring = ServerPrefix() + cgidir + fixpathstring;
}
