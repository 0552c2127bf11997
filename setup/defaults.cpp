// The values the wizard proposes, and the values a completed form gives.
#include <unistd.h>

#include "core/mystring.h"
#include "setup/build_settings.h"
#include "setup/file_helpers.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

// A filled-in slot's text: up to its first '|', without the '#' padding after it.
std::string SlotValue(std::string slot, bool cut_at_bar) {
  // The cut comes before the padding is stripped; without a '|' the whole slot stays, and "exe###"
  // becomes "exe".
  if (cut_at_bar) slot = slot.substr(0, slot.find('|'));
  while (!slot.empty() && slot.back() == '#') slot.pop_back();
  return slot;
}

std::string MachineName() {
  char name[256] = {};
  // The zeroed buffer is offered one byte short, so the name ends in a NUL even if it was cut off.
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// Compares whole path components: /var/www/a lies in /var/www, but /var/wwwold does not. Apart
// from "/", root must come without a trailing slash.
bool LiesIn(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (root == "/") return true;
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The owner name of a private root: its system/conf/name.conf, else the domain.
std::string OwnerName(const std::string& private_root, const std::string& domain) {
  std::string file = private_root + "/system/conf/name.conf";
  if (FileExists(file)) {
    try {
      return FileGetContents(file);
    } catch (...) {}
  }
  return domain;
}

// A missing key and a key with an empty value both leave the proposed value standing.
void TakeWhenSet(std::string& value, const ConfFile& conf, const char* key) {
  std::string v = conf.Get(key);
  if (!v.empty()) value = v;
}

}  // namespace

// Gives the domain, AddWWW, the sender and the extension their first values. ProposeDefaults
// builds on them without setting them itself, so this has to run before it.
void FillSlotDefaults(Wizard& w, const std::string& server_name) {
  std::string domain = DomainSlot();
  std::string sender = SenderSlot();
  if (SlotFilled(domain)) {
    w.DomainName = SlotValue(domain, true);
    w.owner = w.DomainName;
    std::size_t dots = 0;
    for (char c : w.DomainName) dots += c == '.';
    w.AddWWW = dots == 1 ? "Y" : "N";
    if (SlotFilled(sender)) w.FromMailAddress = SlotValue(sender, true);
  } else {
    w.DomainName = server_name.empty() ? MachineName() : server_name;
    w.AddWWW = "N";
    if (SlotFilled(sender)) w.FromMailAddress = SlotValue(sender, false);
  }
  if (w.FromMailAddress.empty()) w.FromMailAddress = NORVANE_PLACEHOLDER_SENDER;
  std::string ext = ExtensionSlot();
  // An unfilled slot is kept as it stands, so that SlotFilled in ProposeDefaults still sees that
  // no extension is set.
  w.KARVISExtension = SlotFilled(ext) ? SlotValue(ext, false) : ext;
}

// Climbs from the directory above cgidir until the proposed path is outside the document root,
// which keeps private files out of the tree the web server publishes. With /srv/www/html/cgi-bin
// and the root /srv/www/html, /srv/www/html/private is rejected and /srv/www/private is proposed.
// At "/" the climb stops whatever the root is.
std::string ProposedPrivateRoot(const std::string& cgidir, const std::string& document_root) {
  std::string base = DirectoryOf(WithoutTrailingSlash(cgidir));
  if (base.empty()) base = "/";
  std::string docroot = WithoutTrailingSlash(document_root);
  // The document root may be empty or hold the request to enter one instead of a path; then there
  // is nothing to compare with and the first candidate stands.
  bool known_root = !docroot.empty() && docroot[0] == '/';
  auto candidate = [](const std::string& b) { return b == "/" ? std::string("/private") : b + "/private"; };
  while (known_root && LiesIn(candidate(base), docroot) && base != "/") base = DirectoryOf(base);
  return candidate(base);
}

// Works in layers: fixed proposals first, then the values of an existing karvis.conf in cgidir
// over them. The extension goes the other way: a filled slot wins over the file, and the file over
// this program's own extension.
void ProposeDefaults(Wizard& w) {
  w.status = "Defaults auto-loaded";
  // The document root and "/"; the request to enter one is no path to extend.
  w.DocumentPath = WithoutTrailingSlash(w.document_root);
  if (w.DocumentPath != kEnterDocumentRoot && w.DocumentPath != "/") w.DocumentPath += "/";
  w.PublicURLPrefix = "/";
  w.KARVISPrivate = ProposedPrivateRoot(w.cgidir, w.document_root);
  w.KARVISCache = "---";
  w.ScriptPrefix.clear();
  w.BackLimit = "unlimited";
  w.UseRelativePath = "Y";
  w.RegName = OwnerName(w.KARVISPrivate, w.DomainName);
  ConfFile conf;
  if (conf.Load(w.cgidir + "/karvis.conf")) {
    w.status = "Loaded from karvis.conf";
    TakeWhenSet(w.PublicURLPrefix, conf, "PublicURLPrefix");
    TakeWhenSet(w.DocumentPath, conf, "DocumentPath");
    TakeWhenSet(w.KARVISPrivate, conf, "KARVISPrivate");
    TakeWhenSet(w.KARVISCache, conf, "KARVISCache");
    fix_slashes(w.KARVISCache);
    TakeWhenSet(w.ScriptPrefix, conf, "ScriptPrefix");
    TakeWhenSet(w.UseRelativePath, conf, "UseRelativePath");
    TakeWhenSet(w.MailProgram, conf, "MailProgram");
    TakeWhenSet(w.FromMailAddress, conf, "FromMailAddress");
    TakeWhenSet(w.BackLimit, conf, "BackLimit");
    std::string domain = conf.Get("DomainName");
    if (!domain.empty()) w.DomainName = domain;
    std::string www = conf.Get("AddWWW");
    w.AddWWW = www.empty() ? "Y" : www;
    if (w.AddWWW[0] == 'Y' || w.AddWWW[0] == 'y') {
      if (!domain.empty()) w.DomainName = "www." + domain;
      w.AddWWW = "N";
    }
    if (w.UseRelativePath.empty()) w.UseRelativePath = "Y";
    if (!SlotFilled(w.KARVISExtension) && IsExtension(conf.Get("KARVISExtension")))
      w.KARVISExtension = conf.Get("KARVISExtension");
    // Worked out again because the file may have changed both the private root and the domain it
    // depends on.
    w.RegName = OwnerName(w.KARVISPrivate, w.DomainName);
  }
  if (!SlotFilled(w.KARVISExtension)) {
    // The web server runs this program by its extension; the engine's programs get the same.
    std::string own = w.InstallFile;
    std::size_t dot = own.rfind('.');
    // A dot in a directory name does no harm: "/a.b/setup" yields "b/setup", which IsExtension
    // refuses because of the '/'.
    if (dot != std::string::npos && IsExtension(own.substr(dot + 1))) w.KARVISExtension = own.substr(dot + 1);
  }
}

void TakeFormValues(Wizard& w) {
  const FormText& f = w.form;
  w.cgidir = f.Field("cgidir=");
  w.InstallFile = f.Field("InstallFile=");
  w.RegName = f.Field("RegName=");
  w.PublicURLPrefix = f.Field("PublicURLPrefix=");
  w.MailProgram = f.Field("MailProgram=");
  w.FromMailAddress = f.Field("FromMailAddress=");
  w.DocumentPath = f.Field("DocumentPath=");
  w.KARVISPrivate = f.Field("KARVISPrivate=");
  w.KARVISCache = f.Field("KARVISCache=");
  w.ScriptPrefix = f.Field("ScriptPrefix=");
  w.BackLimit = f.Field("BackLimit=");
  w.AddWWW = f.Field("AddWWW=");
  w.UseRelativePath = f.Field("UseRelativePath=");
  w.DomainName = f.Field("DomainName=");
  w.Password = f.Field("Password=");
  w.KARVISExtension = f.Field("KARVISExtension=");
  if (!w.AddWWW.empty() && (w.AddWWW[0] == 'Y' || w.AddWWW[0] == 'y')) {
    w.DomainName = "www." + w.DomainName;
    w.AddWWW = "N";
  }
}

// One to 19 ASCII letters or digits; a dot, a slash or a blank is refused, so the text can only be
// a plain file name ending.
bool IsExtension(const std::string& ext) {
  if (ext.empty() || ext.size() > 19) return false;
  for (char c : ext)
    if (!IsAsciiAlnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The wizard's value comes first, then the one from the earlier configuration, and "exe" when
// neither is a valid extension, so the result always passes IsExtension.
std::string ChosenExtension(const Wizard& w, const ConfFile& earlier) {
  if (IsExtension(w.KARVISExtension)) return w.KARVISExtension;
  std::string before = earlier.Get("KARVISExtension");
  if (IsExtension(before)) return before;
  return "exe";
}

}  // namespace norvane
