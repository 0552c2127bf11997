// norvane: the setup program, run by the web server as a CGI program (see the README).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/mystring.h"
#include "platform/signals.h"
#include "setup/file_helpers.h"
#include "setup/form_text.h"
#include "setup/setup_error.h"
#include "setup/wizard.h"

// main hands this whole array to HostValues, because getenv returns a single value per name and
// could not show a Host that was passed twice.
extern char** environ;

using namespace norvane;

namespace {

// An unset variable and an empty one both come back as "", so code that must tell them apart, such
// as the REQUEST_METHOD and CONTENT_LENGTH checks, calls getenv itself.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A relative argv0 gets the working directory in front: "norvane.cgi" started in /srv/cgi-bin
// becomes "/srv/cgi-bin/norvane.cgi". If getcwd fails the path stays relative, and an empty one
// stays empty.
std::string AbsoluteProgramPath(const char* argv0) {
  std::string path = WithSlashes(argv0 ? argv0 : "");
  if (!path.empty() && path[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here)) path = std::string(here) + "/" + path;
  }
  return path;
}

// print_form and PrintCGIDirEntryPage close the HTML and BODY tags opened here. A Fail thrown
// below unwinds to main, which prints the failure page.
void RunWizard(Wizard& w, const std::string& argv0) {
  std::fputs("<HTML>\n<BODY BGCOLOR=\"#C0E0FF\">\n", stdout);
  // The installed site's links lead where the browser went: the host and port of its Host header
  // (nginx passes its server_name as SERVER_NAME, often "_" or "localhost").
  const std::string browser = HostAndPort(w.host, w.server_port);
  // The last colon is the one before the port: "[::1]:80" splits into "[::1]" and "80". An empty
  // browser leaves colon at npos, and neither substr is then reached.
  const std::size_t colon = browser.rfind(':');
  FillSlotDefaults(w, browser.empty() ? Env("SERVER_NAME") : browser.substr(0, colon));
  if (!browser.empty()) w.server_port = browser.substr(colon + 1);
  const char* method = std::getenv("REQUEST_METHOD");
  if (!method) Fail(0, "REQUEST_METHOD missing");
  // The placeholder does not begin with '/', which is how PrintCGIDirEntryPage knows it has no
  // root to search.
  w.document_root = std::getenv("DOCUMENT_ROOT") ? WithSlashes(Env("DOCUMENT_ROOT")) : kEnterDocumentRoot;
  bool post = EqualsIgnoreCase(method, "POST");
  std::string script_file = WithSlashes(Env("SCRIPT_FILENAME"));
  w.InstallFile = LastComponent(argv0);
  w.cgidir = script_file.empty() ? DirectoryOf(argv0) : DirectoryOf(script_file);
  // A server that maps the CGI directory with an alias (lighttpd) names it as the document root.
  if (WithoutTrailingSlash(w.document_root) == w.cgidir) w.document_root = kEnterDocumentRoot;
  // An argv0 of "/usr/bin/wrap" beside a script file "/srv/cgi-bin/norvane.cgi" gives two
  // different names, so the program cannot tell its own and the first GET asks for it.
  bool ask_directory = !script_file.empty() && w.InstallFile != LastComponent(script_file);
  // The origin check needs only headers, so it runs before the body is read; the token is inside
  // the body, so its check has to follow Read. Both come before any form value replaces one from
  // the environment.
  if (post) {
    std::string refused =
        PostFromThisSite(std::getenv("HTTP_ORIGIN"), std::getenv("HTTP_REFERER"), HostAndPort(w.host, w.server_port));
    if (!refused.empty()) Fail(33, refused);
    const char* length = std::getenv("CONTENT_LENGTH");
    if (!length) Fail(1, "CONTENT_LENGTH missing");
    if (!w.form.Read(std::atol(length), STDIN_FILENO))
      Fail(1, Fmt("The form did not come within %d seconds: nothing is done", kFormSeconds));
    if (!FormTokenMatches(w, w.form.Field("FormToken=")))
      Fail(36, "The form's token is missing or out of date: nothing is done");
    w.sButton = w.form.Field("sButton=");
    std::string cgidir = WithSlashes(w.form.Field("cgidir="));
    std::string file = w.form.Field("InstallFile=");
    // "NOK" leaves the value worked out from the environment in place.
    if (cgidir != "NOK") w.cgidir = cgidir;
    if (file != "NOK") w.InstallFile = file;
  }
  // The file test comes last, so the disk is asked only about a plain absolute directory joined
  // with a name that holds no slash. The capture is by reference, so a call after the POST block
  // sees the values from the form.
  auto located = [&w] {
    return IsPlainAbsolutePath(w.cgidir) && w.InstallFile.find('/') == std::string::npos &&
           FileExists(w.cgidir + "/" + w.InstallFile);
  };
  bool install = post && w.sButton == "COMPLETE INSTALL";
  bool show_directory_page;
  if (!post) {
    show_directory_page = ask_directory || !located();
  } else if (EqualsIgnoreCase(w.sButton, "CHECK")) {
    show_directory_page = !located();
  } else {
    // COMPLETE INSTALL does not lead to the directory page, whatever cgidir holds. Its text is
    // compared with exact case, unlike CHECK, so another spelling only shows the form again.
    show_directory_page = !install && !IsPlainAbsolutePath(w.cgidir);
  }
  if (show_directory_page) {
    IssueFormToken(w);
    PrintCGIDirEntryPage(w);
    return;
  }
  if (install) {
    TakeFormValues(w);
  } else {
    ProposeDefaults(w);
  }
  for (std::string* s :
       {&w.cgidir, &w.InstallFile, &w.PublicURLPrefix, &w.MailProgram, &w.DocumentPath, &w.KARVISPrivate})
    fix_slashes(*s);
  if (install) {
    Install(w);
    // Reached only when Install returns: a Fail inside it skips this line, so a failed install
    // does not retire the token here.
    RetireFormToken(w);
  } else {
    // The token must exist before the page is printed, since print_form copies w.form_token into a
    // hidden field.
    IssueFormToken(w);
    print_form(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // New files and directories lose write permission for group and others: a requested 0666 becomes
  // 0644, and 0777 becomes 0755.
  umask(022);
  // A write past the file-size limit fails onto the error page instead of ending the program.
  IgnoreFileSizeLimit();
  std::string argv0 = AbsoluteProgramPath(argc > 0 ? argv[0] : "");
  const char* path_info = std::getenv("PATH_INFO");
  const char* script_name = std::getenv("SCRIPT_NAME");
  // With neither variable set the program was not started as a CGI program; getchar then holds the
  // notice until input arrives or ends.
  if (!path_info && !script_name) {
    PrintCommandLineNotice();
    std::getchar();
    return 0;
  }
  Wizard w;
  w.script_name = script_name ? script_name : "";
  w.server_port = Env("SERVER_PORT");
  w.server_software = Env("SERVER_SOFTWARE");
  w.own_program = "/proc/self/exe";
  std::string script_file = WithSlashes(Env("SCRIPT_FILENAME"));
  w.own_directory = DirectoryOf(script_file.empty() ? argv0 : script_file);
  ConfFile own_conf;
  own_conf.Load(w.own_directory + "/karvis.conf");
  // One Host, as the server passed it: where it passed two, they must name one host and port.
  std::vector<std::string> hosts = HostValues(environ);
  if (!hosts.empty()) w.host = hosts[0];
  for (const std::string& other : hosts) {
    // Both sides are compared in normal form: with server port 80, "localhost" and "LOCALHOST:80"
    // both become "localhost:80" and count as one host.
    if (HostAndPort(other, w.server_port) == HostAndPort(w.host, w.server_port)) continue;
    std::printf(
        "Status: 403 Forbidden\nContent-type: text/plain\n\nThe web server passed two Host values that differ, "
        "%s and %s: pass the header once.\n",
        w.host.c_str(), other.c_str());
    return 0;
  }
  if (!ClientAllowed(std::getenv("REMOTE_ADDR"), own_conf) || !HostAllowed(w.host.c_str(), own_conf)) {
    std::fputs(
        "Status: 403 Forbidden\nContent-type: text/plain\n\n"
        "This setup program answers only requests from this machine, sent to its loopback address,\n"
        "and from the addresses and to the names that SetupAllow lists in karvis.conf beside it.\n",
        stdout);
    return 0;
  }
  // The refusals above write their own Status header, so this one can be sent only after them.
  // From here on all output is page body, the failure page included.
  std::fputs("Content-type: text/html\n\n", stdout);
  std::string route = path_info ? path_info : "";
  try {
    if (!path_info || (route != "/tframe" && route.rfind("/hframe", 0) != 0 && route != "/cframe" &&
                       route.rfind("/iframe", 0) != 0)) {
      if (w.script_name.empty()) {
        std::fputs("Error: Missing SCRIPT_NAME\n", stdout);
      } else {
        PrintFrameSet(w.script_name);
      }
    } else if (route == "/tframe") {
      PrintTitleFrame();
    } else if (route.rfind("/hframe", 0) == 0) {
      // "/hframe" is 7 characters long, so "/hframe/A" passes on "/A" and a bare "/hframe" passes
      // an empty key.
      PrintHelpFrame(route.substr(7));
    } else if (route == "/cframe") {
      PrintAccessInstructions(std::getenv("QUERY_STRING"));
    } else {
      RunWizard(w, argv0);
    }
  } catch (const SetupError& e) { PrintFailurePage(w, e.number, e.message); } catch (const std::bad_alloc&) {
    PrintFailurePage(w, 1, "Cannot allocate memory");
  }
  std::fflush(stdout);
  return 0;
}
