// The wizard's values for one run, and the pages and steps that use them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/conf_file.h"
#include "setup/form_text.h"

namespace norvane {

// The three patchable default slots, 49 characters each; '#' at the start while not filled in.
std::string DomainSlot();
std::string SenderSlot();
std::string ExtensionSlot();
bool SlotFilled(const std::string& slot);

// The proposed document root while the web server names none to propose.
inline constexpr const char* kEnterDocumentRoot = "PLEASE ENTER YOUR DOCUMENT ROOT HERE!";

struct Wizard {
  // From the request.
  std::string script_name;      // SCRIPT_NAME
  std::string document_root;    // DOCUMENT_ROOT, or the request to enter it
  std::string server_port;      // SERVER_PORT
  std::string server_software;  // SERVER_SOFTWARE: "nginx/1.22.1", "Apache/2.4.62 (Debian)"
  std::string host;             // the Host header as the server passed it (HTTP_HOST)
  std::string own_program;      // the program's own file, where the archive is read
  std::string own_directory;    // the directory the web server ran it from
  FormText form;
  std::string sButton;

  // The form's values.
  std::string cgidir, InstallFile, RegName, PublicURLPrefix,
      MailProgram = "/usr/sbin/sendmail", FromMailAddress, DocumentPath, KARVISPrivate, KARVISCache, ScriptPrefix,
      BackLimit, AddWWW, UseRelativePath, DomainName, Password, KARVISExtension;
  std::string owner;   // the filled-in domain slot, or empty
  std::string status;  // shown under the form

  // The wizard's own temporary directory, once this run has made it.
  std::string tmpdir;
  // The token the forms of this page carry.
  std::string form_token;
  // The system pages an owner edited that the install kept.
  std::vector<std::string> kept_pages;
  // The staff password the install made, shown once on its final page; empty when it kept one.
  std::string initial_password;
};

// The defaults of the slots: DomainName, AddWWW, FromMailAddress, KARVISExtension, owner.
void FillSlotDefaults(Wizard& w, const std::string& server_name);
// Defaults proposed for a form that was not completed, from an earlier karvis.conf when cgidir
// holds one.
void ProposeDefaults(Wizard& w);
// The COMPLETE INSTALL values from the form.
void TakeFormValues(Wizard& w);
// The private root proposed for a CGI directory: beside it, above the document root when the
// CGI directory lies inside that.
std::string ProposedPrivateRoot(const std::string& cgidir, const std::string& document_root);
// The extension of the installed programs' names (without its '.').
std::string ChosenExtension(const Wizard& w, const ConfFile& earlier);
bool IsExtension(const std::string& ext);

// Pages.
void PrintFrameSet(const std::string& script_name);
void PrintTitleFrame();
// The help frame for a help key ("/A") or an error number ("/32"); any other key gives the
// general help.
void PrintHelpFrame(const std::string& key);
// The help key of an error number: its own page, or the general help.
std::string ErrorHelpKey(int number);
void PrintAccessInstructions(const char* query_string);
void PrintCommandLineNotice();
void print_form(const Wizard& w);
void PrintCGIDirEntryPage(const Wizard& w);
void PrintInstallComplete(const Wizard& w, const std::string& login_address);
// The failure page; it first removes the wizard's own temporary directory.
void PrintFailurePage(Wizard& w, int errnum, const std::string& exitmsg);

// The directory search of the CGI-directory page: candidates, best first, with their marks.
struct CgiCandidate {
  std::string path;
  int priority;  // 1 very likely, 2 likely, 3 possible
};
std::vector<CgiCandidate> GetLikelyCGIDirs(const std::string& droot, const std::string& tpgm);

// The install (COMPLETE INSTALL); fails with the failure page's numbers.
void Install(Wizard& w);
// The staff login address of an installation.
std::string StaffLoginAddress(const Wizard& w, const std::string& ext);

// A fresh token for the forms of the page this run sends (w.form_token).
void IssueFormToken(Wizard& w);
// The token came from the form the wizard sent last, and no install has completed since.
bool FormTokenMatches(const Wizard& w, std::string_view token);
void RetireFormToken(const Wizard& w);

// The client may use the wizard: a loopback address, or one that SetupAllow lists.
bool ClientAllowed(const char* remote_addr, const ConfFile& own_conf);
// The Host header names a loopback address, "localhost" or a name SetupAllow lists: a name an
// attacker points at this machine (DNS rebinding) reaches nothing.
bool HostAllowed(const char* host, const ConfFile& own_conf);
// The Host values the web server put into the environment, in its order: a server told to pass
// the header twice passes two.
std::vector<std::string> HostValues(char** env);
// A Host value (or an address's authority) as a host and a port: the name in lower case, and
// `default_port` where the value names none ("127.0.0.1:8241", "[::1]:80"); empty when it is
// malformed or no port is known.
std::string HostAndPort(std::string_view host, std::string_view default_port);
// A POST came from the wizard's own pages: its Origin and its Referer, where the browser sent
// them, name the host and port the request was sent to (`host`, from HostAndPort). Empty when so;
// else the refusal, naming both sides of what it compared.
std::string PostFromThisSite(const char* origin, const char* referer, const std::string& host);

}  // namespace norvane
