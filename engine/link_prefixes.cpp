/*
 * Builds the URL pieces in run.engine->links from the settings, the CGI directory and the
 * session's identity. A resumed session first takes cgidir from KARVIS.STARTCGIDIR, while a new
 * one uses the cgidir already there. Both then derive the program strings and fixpathstring, and
 * join server prefix, cgidir and fixpathstring into bstring.
 */
#include "engine/link_prefixes.h"

#include "core/data.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "files/system_values.h"
#include "language/run.h"
#include "settings/config.h"

namespace {

// Scheme, "www.", domain and port: what comes before the CGI directory in an absolute link.
std::string ServerPrefix(const Settings& settings) {
  const EngineConfig& c = settings.config;
  return c.servicetype + "://" + c.wwwstring + c.domainname + c.portnum;
}

void BuildProgramStrings(EngineLinks& links, const std::string& e) {
  links.startstring = links.cgidir + "/start" + e;
  links.karvisstring = links.cgidir + "/karvis" + e;
}

}  // namespace

void BuildResumeLinkPrefixes(Run& run) {
  EngineLinks& links = run.engine->links;
  const Session& session = run.session;
  std::string e = ProgramExtension(run.settings);
  links.startpath = "start" + e;
  links.overlayspath = "karvis" + e;
  Data* dir = GetData(run.vars, "KARVIS.STARTCGIDIR");
  links.cgidir = dir->first();
  DataFreeIfNecessary(dir);
  // cgidir has to be set by now, as both program strings copy it.
  BuildProgramStrings(links, e);
  std::string view = std::to_string(session.sessionnumber);
  // A session whose home is this member gets no host part: cachesubdir "07", uid "123" and view 4
  // end the path in "07123.4", with home member b in "b:07123.4".
  std::string host = session.HomeName == run.settings.config.MemberName ? std::string() : session.HomeName + ":";
  links.fixpathstring = "/karvis" + e + "/" + host + session.cachesubdir + session.uid + "." + view;
  links.bstring = ServerPrefix(run.settings) + links.cgidir + links.fixpathstring;
  links.kudreturnstring = session.cachesubdir + session.uid + "." + view;
}

void BuildNewSessionLinkPrefixes(Run& run, long userno) {
  EngineLinks& links = run.engine->links;
  const Session& session = run.session;
  std::string e = ProgramExtension(run.settings);
  BuildProgramStrings(links, e);
  links.fixpathstring = "/karvis" + e + "/" + session.cachesubdir + std::to_string(userno) + ".1";
  links.bstring = ServerPrefix(run.settings) + links.cgidir + links.fixpathstring;
}
