// The wizard's pages. Everything taken from the request, the form or the disk is escaped.
#include <cstdio>
#include <string>

#include "core/mystring.h"
#include "core/version.h"
#include "setup/file_helpers.h"
#include "setup/form_text.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

// Writes by length and without a format string, so a '%' in the text goes out unchanged. Nothing
// is escaped here; callers pass outside values through E first.
void Out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string E(std::string_view text) { return HtmlEscape(text); }

// With SCRIPT_NAME "/cgi-bin/norvane.cgi" the form posts to "/cgi-bin/norvane.cgi/iframe", the
// route main gives to RunWizard. Without it the bare program name serves as a relative address.
// The result is not escaped yet.
std::string FormAction(const Wizard& w) { return w.script_name.empty() ? w.InstallFile : w.script_name + "/iframe"; }

// Prints one table row. The label goes out as HTML so that its &nbsp; works, and name stands
// unquoted in two attributes, so both must be plain literals; only the script name and the value
// are escaped. The help key, such as "/K", ends the link to the help frame and comes back to
// PrintHelpFrame.
void printvbl(const Wizard& w, const char* name, const char* label, const std::string& value, int size,
              const char* helpkey) {
  std::string type = std::string(name) == "Password" ? "password" : "text";
  Out(Fmt("<tr><td><b>%s</b> <a href=\"%s/hframe%s\" target=\"hframe\">?</a></td>", label, E(w.script_name).c_str(),
          helpkey));
  Out(Fmt("<td><input type=%s name=%s id=%s size=%d value=\"%s\"></td></tr>\n", type.c_str(), name, name, size,
          E(value).c_str()));
}

// Carries a value into the next POST without showing it. Each request is a new process, so what
// the form does not send back has to be worked out again.
void printhiddenvbl(const char* name, const std::string& value) {
  Out(Fmt("<input type=hidden name=%s value=\"%s\">\n", name, E(value).c_str()));
}

}  // namespace

// Each frame makes the browser send a new request to this same program, and main tells them apart
// by the path after the script name. The frame names matter too: the form and the help links use
// "hframe" as their target.
void PrintFrameSet(const std::string& script_name) {
  std::string s = E(script_name);
  Out("<HTML><HEAD><TITLE>Velmora Karvis Setup</TITLE></HEAD>\n<FRAMESET ROWS=\"35,*\">\n");
  Out("<FRAME NAME=\"tframe\" SRC=\"" + s + "/tframe\" SCROLLING=\"no\">\n");
  Out("<FRAMESET COLS=\"65%,*\">\n<FRAME NAME=\"iframe\" SRC=\"" + s + "/iframe\" SCROLLING=\"no\">\n");
  Out("<FRAME NAME=\"hframe\" SRC=\"" + s + "/hframe\" SCROLLING=\"yes\">\n</FRAMESET>\n</FRAMESET></HTML>\n");
}

void PrintTitleFrame() {
  Out("<HTML><BODY BGCOLOR=\"#000080\" TEXT=\"#FFFFFF\"><B>Velmora Karvis Version " + std::string(karvisversion) +
      " Setup</B></BODY></HTML>\n");
}

void PrintAccessInstructions(const char* query_string) {
  Out("<HTML><BODY>\n");
  std::string address = query_string ? query_string : "";
  // Only a web address becomes the link: the query reaches this page from anyone's link.
  bool web = address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
  if (address.empty() || !web) {
    Out("Error: Missing QUERY_STRING from complete frame\n</BODY></HTML>\n");
    return;
  }
  std::string a = E(address);
  Out("<h2>Access Instructions</h2>\n<p><b>Write these down</b></p>\n");
  Out("<p>Staff login address: <span id=\"login-address\">" + a + "</span><br>\n");
  Out("(Bookmark <u>Staff Login Page</u> once you enter it)</p>\n");
  Out("<p>Initial staff password: the one the Install Complete page showed (letter case does not count); "
      "a later install keeps the password the site has.</p>\n");
  Out("<p>Now move this setup program out of the CGI directory, or make it unrunnable: anyone who can run it "
      "can install over this site.</p>\n");
  // The _top target replaces the whole window, so the login page does not open inside a frame of
  // the wizard.
  Out("<p><a href=\"" + a + "\" target=\"_top\" id=\"staff-login\">Staff Login Page</a></p>\n</BODY></HTML>\n");
}

void PrintCommandLineNotice() {
  std::string rule(72, '=');
  Out(rule + "\nPLEASE RUN THIS PROGRAM FROM YOUR BROWSER - SEE NOTES BELOW.\n" + rule + "\n");
  Out("Copy this program into your web server's CGI directory, give it the extension the server runs\n"
      "as CGI programs (for instance norvane.cgi), and open its address in a browser on the same\n"
      "machine, for instance http://127.0.0.1/cgi-bin/norvane.cgi\n"
      "The wizard proposes the paths of the installation and installs the engine when you press\n"
      "COMPLETE INSTALL.\n");
  // main waits in getchar next, so the text has to leave the buffer before that.
  std::fflush(stdout);
}

// The answer to COMPLETE INSTALL goes to the help frame, so the form stays in view, with its
// values, while the result or an error appears beside it. IssueFormToken must have run, or the
// hidden FormToken carries nothing RunWizard would accept.
void print_form(const Wizard& w) {
  Out("<FORM METHOD=POST ACTION=\"" + E(FormAction(w)) + "\" TARGET=\"hframe\">\n<TABLE>\n");
  printvbl(w, "Password", "Install&nbsp;Password", w.Password, 10, "/K");
  printvbl(w, "DomainName", "Domain&nbsp;Name", w.DomainName, 30, "/A");
  Out("<tr><td colspan=2 bgcolor=\"#000080\"><font color=\"#FFFFFF\"><b>FILE PATHS</b></font></td></tr>\n");
  printvbl(w, "DocumentPath", "Doc&nbsp;Root", w.DocumentPath, 30, "/E");
  // A prefix of "/" gets no visible row and travels as a hidden field further down. The two tests
  // on this flag must stay opposite, so that PublicURLPrefix is sent exactly once.
  bool prefix_hidden = w.PublicURLPrefix == "/";
  if (!prefix_hidden) printvbl(w, "PublicURLPrefix", "Subdirectory", w.PublicURLPrefix, 20, "/F");
  printvbl(w, "KARVISPrivate", "Private&nbsp;Doc&nbsp;Root", w.KARVISPrivate, 30, "/G");
  printvbl(w, "cgidir", "CGI&nbsp;Directory", w.cgidir, 30, "/C");
  Out("</TABLE>\n<INPUT TYPE=SUBMIT NAME=sButton ID=install VALUE=\"COMPLETE INSTALL\">\n");
  Out("<a href=\"" + E(w.script_name) + "/hframe/J\" target=\"hframe\">Help</a>\n");
  if (prefix_hidden) printhiddenvbl("PublicURLPrefix", w.PublicURLPrefix);
  printhiddenvbl("InstallFile", w.InstallFile);
  printhiddenvbl("FromMailAddress", w.FromMailAddress);
  printhiddenvbl("KARVISCache", w.KARVISCache);
  printhiddenvbl("KARVISExtension", w.KARVISExtension);
  printhiddenvbl("RegName", w.RegName);
  printhiddenvbl("UseRelativePath", w.UseRelativePath);
  printhiddenvbl("BackLimit", w.BackLimit);
  printhiddenvbl("ScriptPrefix", w.ScriptPrefix);
  printhiddenvbl("FormToken", w.form_token);
  Out("</FORM>\n");
  if (!w.owner.empty()) Out("<p>Owner:&nbsp;" + E(w.owner) + "</p>\n");
  Out("<p id=\"status\">" + E(w.status) + "</p>\n</BODY></HTML>\n");
}

void PrintCGIDirEntryPage(const Wizard& w) {
  Out("<h2>CGI Directory and Install Program Pre-Setup</h2>\n");
  Out("<p>The setup program could not locate the CGI directory it runs in, or its own program name. "
      "Enter them below and press CHECK.</p>\n");
  // This rules out both an empty root and the kEnterDocumentRoot text, so the search below starts
  // only from an absolute path.
  bool known = !w.document_root.empty() && w.document_root[0] == '/';
  if (known) Out("<p>Document root: " + E(w.document_root) + "</p>\n");
  std::string first;
  if (known) {
    std::vector<CgiCandidate> found = GetLikelyCGIDirs(w.document_root, w.InstallFile);
    if (!found.empty()) Out("<ul id=\"candidates\">\n");
    for (const CgiCandidate& c : found) {
      // The candidates come best first, so the first one fills the input field, even when it is
      // only a possible one with no mark.
      if (first.empty()) first = c.path;
      const char* mark = c.priority == 1 ? " (very likely)" : c.priority == 2 ? " (likely)" : "";
      Out("<li>" + E(c.path) + mark + "</li>\n");
    }
    if (!found.empty()) Out("</ul>\n");
  }
  // With no root to search or nothing found, the field offers the directory RunWizard already had.
  if (first.empty()) first = w.cgidir;
  std::string action = E(FormAction(w));
  // Unlike the main form this one names no target, so the next page, this one again or the full
  // form, replaces it in the same frame.
  Out("<FORM METHOD=POST ACTION=\"" + action + "\">\n");
  printhiddenvbl("FormToken", w.form_token);
  Out("<p>CGI Directory: <input type=text name=cgidir id=cgidir size=30 value=\"" + E(first) +
      "\"> <input type=submit name=sButton value=\"CHECK\"></p>\n");
  // Both CHECK buttons belong to one form and have the same name and value, so pressing either
  // sends the directory and the program name together.
  Out("<p>Install Program: <input type=text name=InstallFile id=InstallFile size=15 value=\"" + E(w.InstallFile) +
      "\"> <input type=submit name=sButton value=\"CHECK\"></p>\n</FORM>\n</BODY></HTML>\n");
}

void PrintInstallComplete(const Wizard& w, const std::string& login_address) {
  // The login address becomes the query string of the "/cframe" route, where
  // PrintAccessInstructions reads it back. The joined link is escaped as a whole when it is
  // printed below.
  std::string link = w.script_name + "/cframe?" + login_address;
  Out("<h2>Congratulations</h2>\n<p id=\"complete\">Install Complete</p>\n");
  // Made for this install alone and shown only here: the site keeps nothing but its hash.
  if (!w.initial_password.empty())
    Out("<p><b>Write this down:</b> the initial staff password is <b id=\"staff-password\">" + E(w.initial_password) +
        "</b>. It is shown this once; change it as the README says.</p>\n");
  if (!w.kept_pages.empty()) {
    std::string names;
    // The separator goes before each name except the first, so pages "a" and "b" give "a, b".
    for (const std::string& page : w.kept_pages) names += (names.empty() ? "" : ", ") + page;
    Out("<p id=\"kept\">Your own " + E(names) +
        " stayed as you edited them; the pages this version ships are in system/shipped of the private "
        "tree.</p>\n");
  }
  Out("<p><a href=\"" + E(link) + "\" target=\"_top\" id=\"instructions\">View Access Instructions</a></p>\n");
  Out("</BODY></HTML>\n");
}

// Called from the catch blocks in main, so it may follow a failure at any step. An empty tmpdir
// means this run had not made one, and nothing is removed; clearing it afterwards keeps a second
// call from removing the same path again.
void PrintFailurePage(Wizard& w, int errnum, const std::string& exitmsg) {
  if (!w.tmpdir.empty()) {
    RemoveTree(w.tmpdir);
    w.tmpdir.clear();
  }
  Out("<HTML><HEAD><TITLE>Karvis Install Helper</TITLE></HEAD><BODY>\n");
  Out(Fmt("<h2>Install Not Completed</h2>\n<p>Error <span id=\"error-number\">%d</span>: ", errnum));
  Out("<span id=\"error-message\">" + E(exitmsg) + "</span></p>\n");
  // The number picks the help page through ErrorHelpKey. The link has no target, so the help
  // replaces this page in its own frame.
  Out("<p><a href=\"" + E(w.script_name) + "/hframe" + ErrorHelpKey(errnum) +
      "\" id=\"error-help\">Help on this error</a></p>\n");
  Out("</BODY></HTML>\n");
}

}  // namespace norvane
