#include "engine/link_prefixes.h"

#include "core/data.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "settings/config.h"
#include "language/run.h"

namespace {

// Scheme, "www.", domain and port: what comes before the CGI directory in an absolute link.
std::string ServerPrefix() {
  const EngineConfig& c = CurrentRun().settings.config;
  return c.servicetype + "://" + c.wwwstring + c.domainname + c.portnum;
}

void BuildProgramStrings(EngineLinks& links, const std::string& e) {
  links.startstring = links.cgidir + "/start" + e;
  links.karvisstring = links.cgidir + "/karvis" + e;
}

}  // namespace

std::string ProgramExtension() {
  const std::string& ext = CurrentRun().settings.config.overlaysextension;
  if (ext.empty()) return ".exe";
  return "." + ext.substr(0, 19);
}

void BuildResumeLinkPrefixes(EngineLinks& links, const Session& session) {
  std::string e = ProgramExtension();
  links.startpath = "start" + e;
  links.overlayspath = "karvis" + e;
  Data* dir = GetData(CurrentRun().vars, "KARVIS.STARTCGIDIR");
  links.cgidir = dir->first();
  DataFreeIfNecessary(dir);
  BuildProgramStrings(links, e);
  std::string view = std::to_string(session.sessionnumber);
  std::string host = session.HomeName == CurrentRun().settings.config.MemberName ? std::string() : session.HomeName + ":";
  links.fixpathstring = "/karvis" + e + "/" + host + session.cachesubdir + session.uid + "." + view;
  links.bstring = ServerPrefix() + links.cgidir + links.fixpathstring;
  links.kudreturnstring = session.cachesubdir + session.uid + "." + view;
}

void BuildNewSessionLinkPrefixes(EngineLinks& links, const Session& session, long userno) {
  std::string e = ProgramExtension();
  BuildProgramStrings(links, e);
  links.fixpathstring = "/karvis" + e + "/" + session.cachesubdir + std::to_string(userno) + ".1";
  links.bstring = ServerPrefix() + links.cgidir + links.fixpathstring;
}
