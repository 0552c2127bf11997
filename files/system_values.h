// The engine's values as a page reads them: CGI variables, session facts, paths and program
// names, the current directory and its change, and the forms that are switched off.
#pragma once

#include <string>
#include <string_view>

#include "files/file_context.h"

struct Variables;
struct Data;
struct Session;
struct Settings;

// ".exe" without a configured KARVISExtension, else '.' and the value cut to 19 characters.
std::string ProgramExtension(const Settings& settings);

// CGI variables; "ERROR" when unset.
Data* f_browser();      // HTTP_USER_AGENT
Data* f_username();     // REMOTE_HOST
Data* f_servername();   // SERVER_NAME
Data* f_scriptname();   // the empty text when SCRIPT_NAME is set
Data* f_userservice();  // a class of REMOTE_HOST by its last label

// Session values.
Data* f_http_referer(Variables& vars);       // #REFERER
Data* f_preshtml(Variables& vars);           // #CURR
Data* f_firsthtml(Variables& vars);          // #FHTML
Data* f_userno(std::string_view base_link);  // the base link after its last '/' up to the next '.'
Data* f_userstotal(const Session& session);  // the system table's count of sessions started
Data* f_userstoday(const Session& session);  // and of those started today
Data* f_iscache();                           // always "FALSE": nothing sets the cache flag

// Paths, names and characters.
Data* f_version();
Data* f_pathcgi(const Settings& settings);
Data* f_pathhtml(const FileContext& cx);            // "ERROR" inside a sandbox
Data* f_sysstartpath(const Settings& settings);     // "start" and the program extension
Data* f_sysoverlayspath(const Settings& settings);  // "karvis" and the program extension
Data* SysDomainName(const Settings& settings);
Data* SysPublicPrefix(const Settings& settings);
Data* f_cr();
Data* f_lf();

// The current directory: SYSWD reads it, SYSCD changes it (and #CURRENTDIRECTORY) when the
// name is a directory. "FALSE" for an empty name, ".." at the root or a path too long to keep.
Data* SysWd(const Settings& settings);
// `settings` is the run's settings the context reads, here to be written: SYSCD keeps the new
// directory there.
Data* SysCd(const FileContext& cx, Settings& settings, std::string_view dir);
// The longest current directory the engine keeps, its final '/' included.
constexpr std::size_t kMaxCurrentDirectory = 255;

// Forms that do nothing: SYSWC and SYSRC answer the empty text, SYSDUMP(x) "ERROR".
Data* SysWc(Data* ignored);
Data* SysRc();
Data* SysDumpValue(Data* ignored);
// SYSENC and SYSUNENC apply no cipher: always "ERROR".
Data* EncryptFile(Data* ignorefilename, Data* ignorenewfilename);
Data* DecryptFile(Data* ignorefilename, Data* ignorenewfilename);
// SYSMAIL: "DISABLED".
Data* sys_mail(std::string_view newserver, std::string_view newaddress);
// The engine's command path (SYSTEM and the bridges): runs nothing and answers "DISABLED".
Data* system_call(Data* iargline, int usesystemdir);

// GETENV: the environment variable's value, "ERROR" when unset.
Data* GetEnv(Data* name);
// Reads white space, decimal digits (none: 0) and white space; false for anything else. The
// value stops growing at `limit`.
bool ReadWholeNumber(std::string_view text, long limit, long* value);
// SLEEP: pauses that many milliseconds (at most an hour) and answers "TRUE"; "ERROR" unless the
// text is digits between white space.
Data* FSleep(Data* milliseconds);
