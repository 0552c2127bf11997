// The help frame: a short page for each help key of the form and for each error number of the
// failure page, carried by the program itself so that it reads without a network.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/mystring.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

struct HelpKey {
  const char* key;
  // Serves twice: as the page's heading, and as the name by which CheckedFieldHelp finds a field's
  // text for the error pages.
  const char* title;
  const char* text;
};

constexpr const char* kGeneralHelp =
    "Check the proposed paths, choose an install password and press COMPLETE INSTALL. The engine "
    "programs and karvis.conf go into the CGI directory, the site's pages into the private tree, "
    "and its style sheets and images into the document root. Afterwards the page in this frame "
    "shows the site's own initial staff password, this once, and links to the access instructions "
    "with the staff login address. "
    "Press a ? beside a field for help on it.";

// The order of the rows matters: GeneralKey picks one by position. A title named in kCheckedFields
// must be spelled the same here, or the error pages for that field lose their help text without
// any notice.
constexpr HelpKey kHelpKeys[] = {
    {"/A", "Domain Name",
     "The host name visitors use to reach this site, for instance www.example.com. The engine builds "
     "the addresses of its links with it. A name that begins with www. is kept without it, and the "
     "links add the www. again."},
    {"/B", "Add WWW?",
     "Whether the links put www. in front of the domain name. A Domain Name that "
     "begins with www. sets it."},
    {"/C", "CGI Directory",
     "The directory the web server runs CGI programs from, the one this setup program lies in. The "
     "engine programs (start, karvis and spawn, with this program's extension), karvis.conf and a "
     "tmp directory are written there, so the web server's user must be allowed to write to it."},
    {"/D", "Install Program", "The file name of this setup program in the CGI directory."},
    {"/E", "Doc Root",
     "The web server's document root: the directory whose files it serves under /. The site's style "
     "sheets and images are unpacked there. A server that maps its CGI directory with an alias "
     "(lighttpd, for one) names that directory as the document root; enter the real document root "
     "then."},
    {"/F", "Subdirectory",
     "The address path under which the document root's files are served: / for "
     "the root itself."},
    {"/G", "Private Doc Root",
     "The directory of the site's pages and configuration, the private tree. It must lie outside the "
     "document root, so that the web server never serves its files; the session cache is made inside "
     "it."},
    {"/H", "Cache Directory",
     "Where the engine keeps its session files: the cache directory inside "
     "the private tree unless karvis.conf names another."},
    {"/I", "Karvis Ext",
     "The extension the engine programs are given, the one this setup program "
     "has, so that the web server runs them as CGI programs."},
    {"/J", "Karvis Setup", kGeneralHelp},
    {"/K", "Karvis Ext",
     "The install password: choose one at the first install. A later install over the same CGI "
     "directory asks for it again and keeps the earlier configuration. karvis.conf keeps only a "
     "digest of it."},
    {"/L", "", kGeneralHelp},
};

// Index 9 is the "/J" row, counting "/A" as 0. A row added or removed before it would make another
// page the fallback.
const HelpKey& GeneralKey() { return kHelpKeys[9]; }

// The fields the empty (18 on) and blank (25 on) errors name, by number.
constexpr const char* kCheckedFields[] = {
    "Domain Name", "Install Program", "Doc Root", "Subdirectory", "Private Doc Root", "", "CGI Directory"};

// The std::string makes == compare characters rather than pointers. The first row with the title
// wins; an unknown title gives an empty text, so the error page still reads, only without the
// field's help.
std::string CheckedFieldHelp(const char* field) {
  for (const HelpKey& k : kHelpKeys)
    if (std::string(k.title) == field) return k.text;
  return "";
}

// What went wrong and what to do, for each error number; empty for a number no step raises.
std::string ErrorHelp(int number) {
  // The numbers must agree with those the install steps pass to Fail: OFix gives 12, for example,
  // and Install picks 3, 4 or 5 when CheckSysDir returns false. 18 to 31 have no case and fall to
  // the ranges after the switch.
  switch (number) {
    case 0: return "The program was not run by a web server. Open its address in a browser.";
    case 1: return "The form arrived without its length, or memory ran out. Open the wizard again and retry.";
    case 2:
      return "The directory tmp in the CGI directory cannot be made: the web server's user must be "
             "allowed to write to the CGI directory.";
    case 3:
      return "The document root cannot be made or written: check the Doc Root path, and that the "
             "web server's user may write there.";
    case 4:
      return "The private root cannot be made or written: check the Private Doc Root path, and that "
             "the web server's user may write there.";
    case 5:
      return "The cache directory cannot be made or written: check that the web server's user may "
             "write to it.";
    case 6:
      return "The configuration directory system/conf of the private tree, or the backup of an "
             "earlier configuration beside it, cannot be made: check the private tree's permissions.";
    case 7:
      return "karvis.conf cannot be written into the CGI directory: check that the web server's user "
             "may write there.";
    case 8:
      return "A file the install reads cannot be opened: this program's own file, or a file of an "
             "earlier installation. Check that they are readable.";
    case 9:
      return "A file of the install cannot be created: check the permissions of the directories the "
             "install writes to.";
    case 10: return "Writing a file failed: the disk may be full.";
    case 11: return "Reading a file failed: this program's file may be damaged. Copy it again.";
    case 12:
      return "The engine program cannot be given the CGI directory: the path may be too long (at "
             "most 92 characters) or hold a '#', or this program's file is damaged.";
    case 13:
      return "The archive appended to this program is missing or damaged: copy the program again, "
             "byte for byte (in binary mode).";
    case 14:
      return "A directory of the archive cannot be made: check the permissions of the document root "
             "and the private root.";
    case 33:
      return "The page that sent the install form (its Origin or Referer) names another host and "
             "port than the request was sent to (its Host header, with the server's port where it "
             "names none): nothing was done. Open the wizard's address yourself and fill in its "
             "form. Behind a web server that passes another Host than the browser's, have it pass "
             "the browser's, once.";
    case 36:
      return "The form was not the one this wizard sent last, or it was sent again after an install "
             "completed: nothing was done. Reload the wizard and fill in its form again.";
    // Install resolves links before it compares, so a private root whose typed path looks separate
    // gets this error too when a link leads it into the document root.
    case 34:
      return "The private root lies inside the document root, where the web server would serve the "
             "staff password and the configuration to anyone: choose a private root outside it.";
    // With the field at --- Install takes the private root plus "/cache". The private root itself
    // has been tested before, under error 34.
    case 35:
      return "The cache directory lies inside the document root, where the web server would serve the "
             "sessions to anyone: leave the field at --- (the cache goes into the private root) or "
             "choose a directory outside the document root.";
    // Install tries the password against karvis.conf in the chosen CGI directory and against the
    // one in the wizard's own directory, before it checks the other values; either can lead here.
    case 32:
      return "The CGI directory already holds an installation with an install password: a later "
             "install needs the password chosen at the first. Letter case counts.";
    default: break;
  }
  // The offset from 18 picks the name: 20 gives index 2, "Doc Root", and the text of "/E" follows.
  // Index 5 is an empty string, so 23 is skipped and ends as a number without help.
  if (number >= 18 && number <= 24 && *kCheckedFields[number - 18])
    return std::string(kCheckedFields[number - 18]) + " is empty: fill it in. " +
           CheckedFieldHelp(kCheckedFields[number - 18]);
  // The same table counted from 25, so a field's blank error is its empty error plus 7: 20 and 27
  // are both Doc Root. The 91 characters are the field room of 94 less the added '/' and "##".
  if (number >= 25 && number <= 31 && *kCheckedFields[number - 25])
    return std::string(kCheckedFields[number - 25]) +
           " holds a blank, a character it cannot hold, or (for a path) is not an absolute path without . "
           "or .. steps, or holds a character the engine cannot serve a site from (a path may hold "
           "letters, digits and / . _ - ~ @ : % only; the CGI directory at most 91 characters). " +
           CheckedFieldHelp(kCheckedFields[number - 25]);
  return "";
}

// Escapes both title and text, so the tables hold plain characters and not HTML entities. It
// prints the document alone, with no CGI header.
void Page(const std::string& title, const std::string& text) {
  std::string page = "<HTML><HEAD><TITLE>Karvis Install Helper</TITLE></HEAD><BODY>\n<h3 id=\"help-title\">" +
                     HtmlEscape(title) + "</h3>\n<p id=\"help-text\">" + HtmlEscape(text) + "</p>\n</BODY></HTML>\n";
  std::fwrite(page.data(), 1, page.size(), stdout);
}

}  // namespace

// Tries the key as an error number first, then as a row of kHelpKeys, and falls back on the
// general page, so an unknown key still gets a page. The min() keeps substr within an empty key,
// where position 1 would throw.
void PrintHelpFrame(const std::string& key) {
  // "/32": the help on an error number, written without leading zeros.
  std::string digits = key.substr(std::min<std::size_t>(1, key.size()));
  // At most two digits are let through, which keeps atoi far from overflow.
  bool number = key.size() >= 2 && key.size() <= 3 && key[0] == '/';
  for (char c : digits) number = number && IsAsciiDigit(static_cast<unsigned char>(c));
  // "/08" turns into 8, whose text "8" differs from "08", so it goes on to the key search and ends
  // at the general page.
  if (number && std::to_string(std::atoi(digits.c_str())) == digits) {
    std::string text = ErrorHelp(std::atoi(digits.c_str()));
    if (!text.empty()) {
      Page("Error " + digits, text);
      return;
    }
  }
  const HelpKey* found = &GeneralKey();
  for (const HelpKey& k : kHelpKeys)
    if (key == k.key) found = &k;
  Page(found->title, found->text);
}

// Gives a key that PrintHelpFrame can resolve: 12 becomes "/12", while 23 has no text and becomes
// "/J", the general help.
std::string ErrorHelpKey(int number) { return ErrorHelp(number).empty() ? "/J" : "/" + std::to_string(number); }

}  // namespace norvane
