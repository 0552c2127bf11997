// COMPLETE INSTALL: check the values, unpack the archive, patch and install the programs, write
// karvis.conf, keep an earlier installation's configuration, and unpack the two trees.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/mystring.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/link_resolve.h"
#include "platform/os_random.h"
#include "platform/owner_only.h"
#include "platform/password_hash.h"
#include "setup/archive.h"
#include "setup/engine_patch.h"
#include "setup/file_helpers.h"
#include "setup/icons.h"
#include "setup/setup_error.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

bool HasSpaces(const std::string& tstr) {
  for (unsigned char c : tstr)
    if (c == ' ' || c == '\t') return true;
  return false;
}

// The characters of a path that the engine cannot serve pages from, described ("'='"); empty when
// it holds none.
std::string PathCharacterRefused(const std::string& path) {
  for (unsigned char c : path) {
    if (IsAsciiAlnum(c) || std::string_view("/._-~@:%").find(static_cast<char>(c)) != std::string_view::npos) continue;
    return c < 0x80 ? std::string("'") + static_cast<char>(c) + "'" : std::string("a letter beyond ASCII");
  }
  return {};
}

struct Checked {
  const std::string* value;
  int empty_error;
  int blank_error;
  const char* label;
  bool path;  // a directory of this machine: absolute, without "." or ".." steps
};

void CheckValues(const Wizard& w) {
  const Checked checks[] = {
      {&w.DomainName, 18, 25, "Domain Name", false},        {&w.InstallFile, 19, 26, "Install Program", false},
      {&w.DocumentPath, 20, 27, "Doc Root", true},          {&w.PublicURLPrefix, 21, 28, "Subdirectory", false},
      {&w.KARVISPrivate, 22, 29, "Private Doc Root", true}, {&w.cgidir, 24, 31, "CGI Directory", true},
  };
  for (const Checked& c : checks)
    if (c.value->empty() || *c.value == "NOK") Fail(c.empty_error, std::string(c.label) + " is empty");
  if (WithoutTrailingSlash(w.DocumentPath) == kEnterDocumentRoot)
    Fail(27, std::string("Doc Root still holds \"") + kEnterDocumentRoot +
                 "\": enter the directory the web server serves its files from");
  for (const Checked& c : checks) {
    if (HasSpaces(*c.value)) Fail(c.blank_error, std::string(c.label) + " holds a blank");
    if (c.path && !IsPlainAbsolutePath(*c.value))
      Fail(c.blank_error, std::string(c.label) + " must be an absolute path without . or .. steps");
    if (c.path) {
      std::string refused = PathCharacterRefused(*c.value);
      if (!refused.empty())
        Fail(c.blank_error, std::string(c.label) + " " + *c.value + " holds " + refused +
                                ", which the engine cannot serve a site from: a path may hold letters, digits and "
                                "/ . _ - ~ @ : % only");
    }
  }
  // The engine program holds its CGI directory in a field of fixed room.
  if (w.cgidir.size() + 3 > kCgiFieldRoom)
    Fail(31, Fmt("CGI Directory %s is %zu characters long: the engine program holds at most %zu", w.cgidir.c_str(),
                 w.cgidir.size(), kCgiFieldRoom - 3));
  for (const std::string* v : {&w.DomainName, &w.InstallFile, &w.PublicURLPrefix})
    for (unsigned char ch : *v)
      if (ch < 0x20 || ch == '"') Fail(25, "A value holds a character it cannot hold");
  if (w.InstallFile.find('/') != std::string::npos) Fail(26, "Install Program must be a file name");
}

// `dir` is `root` or lies below it, wherever their links lead.
bool LiesWithin(const std::string& dir, const std::string& root) {
  std::string real = ResolveLinks(dir).value_or(dir), real_root = ResolveLinks(root).value_or(root);
  return real == real_root || real_root == "/" || real.rfind(real_root + "/", 0) == 0;
}

// The wizard's own temporary directory, below cgidir/tmp.
void MakeTemporaryDirectory(Wizard& w) {
  std::string parent = w.cgidir + "/tmp";
  if (!DirectoryPresent(parent)) mkdir(parent.c_str(), 0700);
  if (!DirectoryPresent(parent)) Fail(2, "Cannot make the temporary directory " + parent);
  std::string name = parent + "/norvane.XXXXXX";
  if (!mkdtemp(name.data())) Fail(2, "Cannot make a temporary directory in " + parent);
  w.tmpdir = name;
}

// Apache reads the file; nginx and lighttpd read none, so under them it would only mislead.
void ProtectWithHtaccess(const Wizard& w, const std::string& dir) {
  for (std::string_view reads_none : {"nginx", "lighttpd"})
    if (w.server_software.rfind(reads_none, 0) == 0) return;
  myecho("Off Limits", dir + "/.htaccess");
}

void MakeWritable(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) chmod(dir.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

std::vector<std::string> FilesOf(const std::string& dir) {
  std::vector<std::string> names, files;
  if (!ReadDirectoryNames(dir, &names)) return files;
  for (const std::string& n : names)
    if (IsRegularFile(dir + "/" + n)) files.push_back(n);
  return files;
}

void CopyIfPresent(const std::string& from, const std::string& to) {
  if (FileExists(from)) mycp(from, to);
}

std::string ServerPort(const Wizard& w, const ConfFile& earlier) {
  if (earlier.Has("PortNum")) return earlier.Get("PortNum");
  if (w.server_port.empty() || w.server_port == "80") return "";
  return w.server_port;
}

// write_perm_file
void WritePermFile(const Wizard& w, ConfFile& earlier, const std::string& cache, const std::string& ext) {
  std::string domain = w.DomainName;
  bool www = domain.rfind("www.", 0) == 0;
  if (www) domain.erase(0, 4);
  std::string digest = PasswordHash(w.Password);
  if (digest.empty()) Fail(7, "Cannot make the password digest");
  std::string out;
  struct Line {
    const char* key;
    std::string value;
  };
  const Line lines[] = {
      {"PublicURLPrefix", w.PublicURLPrefix},
      {"MailProgram", w.MailProgram},
      {"FromMailAddress", w.FromMailAddress},
      {"DocumentPath", WithoutTrailingSlash(w.DocumentPath)},
      {"KARVISPrivate", WithoutTrailingSlash(w.KARVISPrivate)},
      {"KARVISCache", cache},
      {"ScriptPrefix", w.ScriptPrefix},
      {"BackLimit", w.BackLimit},
      {"DomainName", domain},
      {"UseRelativePath", w.UseRelativePath},
      {"AddWWW", www ? "Y" : "N"},
      {"UpgradeAllow", "Y"},
      {"UserPassword", digest},
      {"KARVISExtension", ext},
  };
  for (const Line& l : lines) {
    PutConfLine(out, l.key, l.value);
    earlier.Mark(l.key);
  }
  earlier.SaveUnmarked(out);
  // SaveRequired
  const Line required[] = {{"CacheDirectories", "1"},
                           {"SystemDirectory", ""},
                           {"PortNum", ServerPort(w, earlier)},
                           {"Timeout", "100"},
                           {"ServiceType", "http"}};
  for (const Line& l : required)
    if (!earlier.Has(l.key)) PutConfLine(out, l.key, l.value);
  if (!WriteFileReplacing(w.cgidir + "/karvis.conf", out, kOwnerOnlyFile))
    Fail(7, "Cannot write " + w.cgidir + "/karvis.conf");
}

// A netmail.conf value: one word, no quotes.
std::string MailValue(const std::string& text) {
  std::string out;
  for (char c : FirstWord(text))
    if (c != '"') out += c;
  return out;
}

void WriteNetmail(const std::string& conf, const std::string& domain, const std::string& sender) {
  std::string d = MailValue(domain), s = MailValue(sender);
  std::string text;
  auto line = [&text](const char* key, const std::string& value) {
    text += Fmt("\"%s\",\"%s\"\n", key, value.c_str());
  };
  line("MailServerOut", d);
  line("MailServerIn", d);
  line("MailServerFrom", "");
  line("FromName", s);
  line("AddHeader", "N");
  line("HeaderLine", "Reply-to: " + s);
  myecho(text, conf + "/netmail.conf");
}

// The system pages an owner may edit. A later install keeps an edited one (it differs from the
// copy of what the earlier install shipped, kept in system/shipped), and puts what it ships
// itself beside it in system/shipped.
constexpr const char* kOwnedPages[] = {"login.html", "staff.html"};

bool SameContent(const std::string& a, const std::string& b) {
  std::string x, y;
  return ReadWholeFile(a, x) && ReadWholeFile(b, y) && x == y;
}

bool IsOwnedPage(const std::string& name) {
  for (const char* page : kOwnedPages)
    if (name == page) return true;
  return false;
}

bool EndsWithPak(const std::string& name) {
  return name.size() > 4 && EqualsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".pak");
}

// The password every install of earlier versions shipped: a site still holding it gets its own.
constexpr std::string_view kRetiredStaffPassword = "KARVIS";

// An initial staff password of its own for each install: 16 capitals and digits (about 80 bits)
// from the operating system's random source, without the look-alikes 0, O, 1 and I.
std::string NewStaffPassword() {
  constexpr std::string_view kSymbols = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  for (int i = 0; i < 16; ++i) password += kSymbols[OsRandomBelow(static_cast<std::uint32_t>(kSymbols.size()))];
  return password;
}

// The staff password kept from the earlier installation is stored as the hash of its capitals
// (the staff login ignores letter case), readable by its owner only; a file already holding a
// hash keeps it. A fresh install, or one whose password is still the one earlier versions
// shipped, gets a new random one, which the final page shows this once.
void StoreStaffPassword(Wizard& w, const std::string& file) {
  std::string line;
  if (FileExists(file)) {
    std::string text;
    if (!ReadWholeFile(file, text)) Fail(11, "Cannot read " + file);
    line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  bool hashed = !line.empty() && line[0] == '$';
  if (line.empty() ||
      (hashed ? PasswordMatchesHash(kRetiredStaffPassword, line) : GetUpperString(line) == kRetiredStaffPassword)) {
    w.initial_password = NewStaffPassword();
    line = w.initial_password;
    hashed = false;
  }
  if (!hashed) {
    std::string hash = PasswordHash(GetUpperString(line));
    if (hash.empty() || !WriteFileReplacing(file, hash, kOwnerOnlyFile)) Fail(9, "Cannot store the hash of " + file);
  }
  if (chmod(file.c_str(), kOwnerOnlyFile) != 0) Fail(9, "Cannot make " + file + " readable by its owner only");
}

}  // namespace

std::string StaffLoginAddress(const Wizard& w, const std::string& ext) {
  ConfFile conf;
  conf.Load(w.cgidir + "/karvis.conf");
  std::string domain = conf.Get("DomainName");
  std::string www = conf.Get("AddWWW") == "Y" ? "www." : "";
  std::string port = conf.Get("PortNum");
  std::string address = "http://" + www + domain + (port.empty() ? "" : ":" + port);
  address += DirectoryOf(w.script_name);
  if (!address.empty() && address.back() == '/') address.pop_back();
  return address + "/start." + ext + "/login.html";
}

void Install(Wizard& w) {
  w.cgidir = WithoutTrailingSlash(w.cgidir);
  ConfFile earlier;
  earlier.Load(w.cgidir + "/karvis.conf");
  ConfFile own;
  own.Load(w.own_directory + "/karvis.conf");
  // The password of the installation this program serves, and of the one it would replace.
  if (!PasswordCheck(earlier, w.Password) || !PasswordCheck(own, w.Password))
    Fail(32, "The install password does not match the existing installation");
  CheckValues(w);
  std::string cache = w.KARVISCache;
  if (cache == "---" || cache.empty() || cache == "NOK" || HasSpaces(cache) || !IsPlainAbsolutePath(cache))
    cache = WithoutTrailingSlash(w.KARVISPrivate) + "/cache";
  cache = WithoutTrailingSlash(cache);
  if (std::string refused = PathCharacterRefused(cache); !refused.empty())
    Fail(5, "Cache Directory " + cache + " holds " + refused +
                ", which the engine cannot use: a path may hold letters, digits and / . _ - ~ @ : % only");
  std::string priv = WithoutTrailingSlash(w.KARVISPrivate);
  std::string docroot = WithoutTrailingSlash(w.DocumentPath);
  std::string ext = ChosenExtension(w, earlier);
  // The web server would serve the staff password, the configuration and the sessions to anyone.
  if (LiesWithin(priv, docroot)) Fail(34, "The private root " + priv + " lies inside the document root " + docroot);
  if (LiesWithin(cache, docroot))
    Fail(35, "The cache directory " + cache + " lies inside the document root " + docroot);

  MakeTemporaryDirectory(w);
  if (!CheckSysDir(docroot)) Fail(3, "Cannot make or write the document root " + docroot);
  if (!CheckSysDir(priv)) Fail(4, "Cannot make or write the private root " + priv);
  MakeWritable(priv);
  ProtectWithHtaccess(w, priv);
  // Where the engine stores what a visitor uploads.
  std::string upload = priv + "/upload";
  if (!CheckSysDir(upload) || chmod(upload.c_str(), kOwnerOnlyFolder) != 0)
    Fail(4, "Cannot make or write the upload folder " + upload);
  if (!CheckSysDir(cache) || chmod(cache.c_str(), kOwnerOnlyFolder) != 0)
    Fail(5, "Cannot make or write the cache directory " + cache);
  ProtectWithHtaccess(w, cache);

  UnPackProgramArchive(w.own_program, w.tmpdir);
  std::string engine = w.tmpdir + "/karvis";
  OFix(engine, w.cgidir);
  WritePermFile(w, earlier, cache, ext);
  mycp(engine, w.cgidir + "/start." + ext, true);
  mycp(engine, w.cgidir + "/karvis." + ext, true);
  mycp(w.tmpdir + "/spawn.exe", w.cgidir + "/spawn." + ext, true);

  std::string sys = priv + "/system";
  std::string conf = sys + "/conf";
  std::string shipped = sys + "/shipped";
  std::string backup;
  if (DirectoryPresent(sys)) {
    if (!DirectoryPresent(conf) && mkdir(conf.c_str(), 0755) != 0) Fail(6, "Cannot make " + conf);
    backup = Fmt("%s/system/conf.%d", priv.c_str(), static_cast<int>(getpid()));
    if (!DirectoryPresent(backup) && mkdir(backup.c_str(), kOwnerOnlyFolder) != 0) Fail(6, "Cannot make " + backup);
    for (const char* name : {"access.conf", "public.conf", "exts.conf"}) {
      std::string old = sys + "/" + name;
      if (!FileExists(old)) continue;
      if (!FileExists(conf + "/" + name)) mycp(old, conf + "/" + name);
      std::remove(old.c_str());
    }
    for (const std::string& name : FilesOf(conf)) mycp(conf + "/" + name, backup + "/" + name);
    CopyIfPresent(priv + "/first.html", backup + "/first.html");
    CopyIfPresent(sys + "/password.sys", backup + "/password.sys");
    CopyIfPresent(sys + "/icons.sys", backup + "/icons.sys");
    CopyIfPresent(priv + "/restart.html", backup + "/restart.html");
    for (const char* page : kOwnedPages)
      if (FileExists(priv + "/" + page) && !SameContent(priv + "/" + page, shipped + "/" + page))
        mycp(priv + "/" + page, backup + "/" + page);
  }

  UnPackArchive(w.tmpdir + "/PUBLIC.AR", docroot);
  UnPackArchive(w.tmpdir + "/PRIVATE.AR", priv);
  if (!DirectoryPresent(conf) && mkdir(conf.c_str(), 0755) != 0) Fail(6, "Cannot make " + conf);
  WriteNetmail(conf, w.DomainName.rfind("www.", 0) == 0 ? w.DomainName.substr(4) : w.DomainName, w.FromMailAddress);
  if (!DirectoryPresent(shipped) && mkdir(shipped.c_str(), 0755) != 0) Fail(6, "Cannot make " + shipped);
  for (const char* page : kOwnedPages) mycp(priv + "/" + page, shipped + "/" + page);

  if (!backup.empty()) {
    for (const std::string& name : FilesOf(backup)) {
      std::string from = backup + "/" + name;
      if (IsOwnedPage(name)) {
        if (SameContent(from, priv + "/" + name)) continue;
        mycp(from, priv + "/" + name);
        w.kept_pages.push_back(name);
      } else if (name == "first.html" || name == "restart.html") {
        mycp(from, priv + "/" + name);
      } else if (name == "password.sys") {
        mycp(from, sys + "/password.sys");
      } else if (name == "icons.sys") {
        mycp(from, sys + "/icons.sys");
        FixIcons(sys);
      } else {
        mycp(from, conf + "/" + name);
      }
    }
    // Named in one order whatever order the folder lists them in.
    std::sort(w.kept_pages.begin(), w.kept_pages.end());
  }

  StoreStaffPassword(w, sys + "/password.sys");

  std::string access = conf + "/access.conf";
  std::string list;
  if (FileExists(access) && !ReadWholeFile(access, list)) Fail(11, "Cannot read " + access);
  if (list.find("restart.html") == std::string::npos) myecho(list + "\nrestart.html\n", access);
  myecho(w.RegName == "NOK" ? w.DomainName : w.RegName, conf + "/name.conf");

  std::vector<std::string> paks;
  for (const std::string& name : FilesOf(w.tmpdir))
    if (EndsWithPak(name)) paks.push_back(name);
  if (!paks.empty()) {
    std::string installs = sys + "/installs";
    if (!DirectoryPresent(installs)) mkdir(installs.c_str(), 0755);
    for (const std::string& name : paks) mycp(w.tmpdir + "/" + name, installs + "/" + name);
  }
  RemoveTree(w.tmpdir);
  w.tmpdir.clear();
  PrintInstallComplete(w, StaffLoginAddress(w, ext));
}

}  // namespace norvane
