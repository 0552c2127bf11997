/*
 * Answers built-ins with values from the environment, session variables, the settings and the
 * system table, each as a Data made for the caller. SysCd is the one that changes state: it keeps
 * the current directory both in the settings, where SysWd and relative names find it, and in
 * #CURRENTDIRECTORY, and the two must stay equal. The switched-off forms return a fixed answer and
 * do not read their arguments.
 */
#include "files/system_values.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/session.h"
#include "core/variables.h"
#include "core/version.h"
#include "files/file_tests.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

// A variable that is set but empty gives the empty text; only an unset one gives "ERROR".
Data* CgiValue(const char* name) {
  const char* value = ourGetenv(name);
  return value ? DataCreateString(value) : DataCreateError();
}

// A copy of a session variable's value; "ERROR" when it is not set.
Data* SessionValue(Variables& vars, std::string_view name) {
  Data* value = GetData(vars, name);
  // The copy is made before the release, because the value may not outlast it.
  Data* copy = DataCopy(value);
  DataFreeIfNecessary(value);
  return copy;
}

// The 10-byte field at `offset` of the system table server.sys, up to its first NUL.
Data* SystemTableCount(const Session& session, std::size_t offset) {
  std::string bytes;
  if (!ReadWholeFile(session.fsys, bytes)) {
    yyerror1("System File Failure");
    return DataCreateError();
  }
  // substr throws for an offset past the end, so a file that is too short gives an empty field
  // instead.
  std::string field = offset < bytes.size() ? bytes.substr(offset, 10) : std::string();
  // Without a NUL find returns npos and the whole field is kept; a field of "42" followed by NULs
  // gives "42".
  return DataCreateString(field.substr(0, field.find('\0')));
}

// Passes on the answer of f_isdir itself, which SysCd returns to the page whether the test
// succeeds or not.
bool IsScriptDirectory(const FileContext& cx, const std::string& dir, Data** answer) {
  *answer = f_isdir(cx, dir);
  return (*answer)->first() == "TRUE";
}

}  // namespace

Data* f_browser() { return CgiValue("HTTP_USER_AGENT"); }
Data* f_username() { return CgiValue("REMOTE_HOST"); }
Data* f_servername() { return CgiValue("SERVER_NAME"); }

Data* f_scriptname() { return ourGetenv("SCRIPT_NAME") ? DataCreateString("") : DataCreateError(); }

Data* f_userservice() {
  const char* host = ourGetenv("REMOTE_HOST");
  if (!host) return DataCreateError();
  std::string_view name = host;
  std::size_t dot = name.rfind('.');
  // A name without a dot, or with its only dot in front, has no usable last label.
  if (dot == std::string_view::npos || dot == 0) return DataCreateString("Unknown");
  static constexpr std::pair<std::string_view, std::string_view> kClasses[] = {{"edu", "USA Education"},
                                                                               {"com", "USA Commercial"},
                                                                               {"gov", "USA Goverment"},
                                                                               {"net", "USA Network"},
                                                                               {"mil", "USA Military"}};
  // The match is exact, case included: host.edu gives "USA Education", while host.EDU, host.de and
  // a name ending in a dot all give "International".
  std::string_view label = name.substr(dot + 1);
  for (const auto& [suffix, text] : kClasses)
    if (label == suffix) return DataCreateString(text);
  return DataCreateString("International");
}

Data* f_http_referer(Variables& vars) { return SessionValue(vars, "#REFERER"); }
Data* f_preshtml(Variables& vars) { return SessionValue(vars, "#CURR"); }
Data* f_firsthtml(Variables& vars) { return SessionValue(vars, "#FHTML"); }

Data* f_userno(std::string_view base_link) {
  std::size_t slash = base_link.rfind('/');
  std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  // The search starts behind the last slash, so dots in directory names do not count. For
  // /pages/42.htm the slash is at 6, from is 7, the dot is at 9, and two characters are taken:
  // "42". Without a dot, npos as the count takes the rest.
  std::size_t dot = base_link.find('.', from);
  return DataCreateString(base_link.substr(from, dot == std::string_view::npos ? dot : dot - from));
}

// The two counts are neighbouring fields: bytes 10 to 19 here, 20 to 29 for today's.
Data* f_userstotal(const Session& session) { return SystemTableCount(session, 10); }
Data* f_userstoday(const Session& session) { return SystemTableCount(session, 20); }
Data* f_iscache() { return DataCreateFalse(); }

Data* f_version() { return DataCreateString(karvisversion); }
Data* f_pathcgi(const Settings& settings) { return DataCreateString(settings.config.pathcgi); }

Data* f_pathhtml(const FileContext& cx) {
  return InSandbox(cx.files) ? DataCreateError() : DataCreateString(cx.settings.config.pathhtml);
}

std::string ProgramExtension(const Settings& settings) {
  const std::string& ext = settings.config.overlaysextension;
  if (ext.empty()) return ".exe";
  // The configured value is expected without its dot: "cgi" gives ".cgi", and so start.cgi and
  // karvis.cgi.
  return "." + ext.substr(0, 19);
}

Data* f_sysstartpath(const Settings& settings) { return DataCreateString("start" + ProgramExtension(settings)); }
Data* f_sysoverlayspath(const Settings& settings) { return DataCreateString("karvis" + ProgramExtension(settings)); }
Data* SysDomainName(const Settings& settings) { return DataCreateString(settings.config.domainname); }
Data* SysPublicPrefix(const Settings& settings) { return DataCreateString(settings.config.virpathpublic); }
Data* f_cr() { return DataCreateString("\r"); }
Data* f_lf() { return DataCreateString("\n"); }

Data* SysWd(const Settings& settings) { return DataCreateString(settings.currentdirectory); }

Data* SysCd(const FileContext& cx, Settings& settings, std::string_view dir) {
  // A copy: assigning #CURRENTDIRECTORY may release the value the name came from.
  const std::string d(dir);
  if (d.empty()) return DataCreateFalse();
  std::string path;
  if (d == "..") {
    path = ParentDirectory(settings.currentdirectory);
  } else if (d[0] == '/') {
    path = d;
  } else {
    // A relative name is joined to the current directory, or to the root when none is set: "img"
    // under "/docs/" gives "/docs/img".
    path = settings.currentdirectory.empty() ? "/" : settings.currentdirectory;
    if (path.back() != '/') path += '/';
    path += d;
  }
  // Folding comes after all three forms and before the checks, so that length and existence are
  // tested on the path that will be stored.
  path = FoldParentSteps(path);
  // Counts the slash still to be added: 254 characters without one just fit, 255 do not.
  if (path.empty() || path.size() + (path.back() == '/' ? 0 : 1) > kMaxCurrentDirectory) return DataCreateFalse();
  Data* answer = nullptr;
  // Nothing has been changed up to here, so a refused name leaves the old directory in force.
  if (!IsScriptDirectory(cx, path, &answer)) return answer;
  // The stored directory ends in a slash, whichever form the page used.
  if (path.back() != '/') path += '/';
  Data* value = DataCreateString(path);
  EnginePutData(cx.vars, "#CURRENTDIRECTORY", value);
  DataFreeIfNecessary(value);
  settings.currentdirectory = path;
  return answer;
}

Data* SysWc(Data*) { return DataCreateString(""); }
Data* SysRc() { return DataCreateString(""); }
Data* SysDumpValue(Data*) { return DataCreateError(); }
Data* EncryptFile(Data*, Data*) { return DataCreateError(); }
Data* DecryptFile(Data*, Data*) { return DataCreateError(); }
Data* sys_mail(std::string_view, std::string_view) { return DataCreateString("DISABLED"); }
// The line is neither read nor freed, so it stays the caller's, and Run in the bridges frees it
// after the call.
Data* system_call(Data*, int) { return DataCreateString("DISABLED"); }

Data* GetEnv(Data* name) {
  const char* value = ourGetenv(name->first().c_str());
  return value ? DataCreateString(value) : DataCreateError();
}

bool ReadWholeNumber(std::string_view text, long limit, long* value) {
  std::size_t k = 0;
  while (k < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[k]))) ++k;
  // Clamping at each digit keeps a long run from overflowing, provided limit * 10 + 9 fits a long.
  long n = 0;
  for (; k < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[k])); ++k)
    n = std::min(limit, n * 10 + (text[k] - '0'));
  while (k < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[k]))) ++k;
  *value = n;
  // Text left over means failure, though *value is already set: "12 3" stores 12 and returns
  // false. An empty text is accepted as 0.
  return k == text.size();
}

Data* FSleep(Data* milliseconds) {
  long ms = 0;
  // A longer pause is cut to the hour, not refused, and an empty argument pauses for 0
  // milliseconds. The calling thread is blocked meanwhile.
  if (!ReadWholeNumber(milliseconds->first(), 3600000, &ms)) return DataCreateError();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return DataCreateTrue();
}
