#include "files/cache_clean.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "core/session.h"
#include "core/variable_file.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/system_values.h"
#include "platform/files.h"
#include "platform/os_random.h"
#include "settings/config.h"

// The 12 bytes every program file of the engine carries; KARVISCTC installs nothing without them.
// The search below may be compiled to the bytes themselves, leaving nothing that refers to the
// array: `retain` keeps it through a link that drops unused sections (--gc-sections).
extern const char kEngineMarker[12];
[[gnu::used, gnu::retain]] const char kEngineMarker[12] = {'\x1a', 'K', 'a', 'r', 'v', 'i',
                                                           's',    '-', 'p', 'r', 'g', '\x1b'};

namespace {

constexpr const char* kSessionFiles[] = {".a", ".b", ".c", ".d", ".v", ".lck", ".opn", ".an", ".bn"};

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool IsBucketName(std::string_view name) {
  return name.size() == 2 && IsAsciiDigit(static_cast<unsigned char>(name[0])) &&
         IsAsciiDigit(static_cast<unsigned char>(name[1]));
}

bool IsRealDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The session number of a history index named <digits>.a, as written; empty for any other name.
std::string_view SessionNumberOf(std::string_view name) {
  if (name.size() < 3 || name.substr(name.size() - 2) != ".a") return {};
  std::string_view digits = name.substr(0, name.size() - 2);
  for (char c : digits)
    if (!IsAsciiDigit(static_cast<unsigned char>(c))) return {};
  return digits;
}

// The bucket directories of `dir` are cleaned; with `descend`, so are those of its other
// subdirectories (one level: the sessions of other member hosts). Symbolic links are not followed.
int CleanBuckets(const Session& session, const std::string& dir, std::time_t oldtime, bool descend, bool* opened) {
  std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
  *opened = d != nullptr;
  if (!d) return 0;
  int deleted = 0;
  while (dirent* entry = ::readdir(d.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (!IsRealDirectory(path)) continue;
    bool inner = false;
    if (IsBucketName(name)) deleted += cleanupcache(session, path, oldtime);
    else if (descend) deleted += CleanBuckets(session, path, oldtime, false, &inner);
  }
  return deleted;
}

std::string BaseName(std::string_view name) {
  std::size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// The CGI-directory file a KARVISCTC or KARVISDFC argument names; empty when it names none.
std::string CgiDirectoryFile(const Settings& settings, std::string_view argument) {
  std::string base = BaseName(argument);
  if (base.empty() || base == "." || base == "..") return {};
  return settings.config.pathcgi + "/" + base;
}

bool CarriesMarker(const std::string& path) {
  if (!IsRegularFile(path)) return false;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  return f && lssols(f.get()) == 1;
}

// What makes a session expired. CLEANCACHE judges by the age of its history index alone; the
// sweep by the save time its variable file holds, as a resume does, and spares a session that a
// run holds or that moved to another member host.
struct Expiry {
  std::time_t oldtime = 0;            // the index was last written before this
  std::int64_t timeout_minutes = -1;  // the session's lifetime; -1: the index alone decides
  std::int64_t now = 0;
};

bool SavedLongAgo(const std::string& cdir, std::string_view number, const Expiry& expiry) {
  if (::access(SessionFileName(cdir, number, ".lck").c_str(), F_OK) == 0) return false;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(SessionFileName(cdir, number, ".v").c_str(), "rb"));
  // Without a variable file the session cannot be resumed: nothing of it is alive.
  if (!f) return true;
  std::string head(256, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), f.get()));
  VariableFileHead read;
  if (!ReadVariableFileHead(head, &read)) return true;
  return !read.moved && !SessionTimeValid(read.savetime, expiry.timeout_minutes, expiry.now);
}

// Removes session `number` of the bucket `cdir` when it is expired; true when it went.
bool RemoveIfExpired(const std::string& cdir, std::string_view number, const Expiry& expiry) {
  struct stat st {};
  if (::stat(SessionFileName(cdir, number, ".a").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (expiry.timeout_minutes < 0 ? st.st_mtime >= expiry.oldtime : !SavedLongAgo(cdir, number, expiry)) return false;
  deletesession(cdir, number);
  return true;
}

}  // namespace

void deletesession(const std::string& cdir, std::string_view number) {
  for (const char* ext : kSessionFiles) ::unlink(SessionFileName(cdir, number, ext).c_str());
}

int cleanupcache(const Session& session, const std::string& cdir, std::time_t oldtime) {
  std::unique_ptr<DIR, DirCloser> d(::opendir(cdir.c_str()));
  if (!d) return 0;
  RemoveStaleTemporariesIn(cdir);
  // The running session is in use: its files are written again at the end of this run.
  const bool own_bucket = cdir == session.pathsys;
  int deleted = 0;
  while (dirent* entry = ::readdir(d.get())) {
    std::string_view number = SessionNumberOf(entry->d_name);
    if (number.empty()) continue;
    if (own_bucket && number == session.uid) continue;
    if (RemoveIfExpired(cdir, number, Expiry{oldtime})) ++deleted;
  }
  return deleted;
}

int SweepExpiredSessions(const Session& session, std::int64_t timeout_minutes) {
  std::vector<std::string> numbers;
  {
    std::unique_ptr<DIR, DirCloser> d(::opendir(session.pathsys.c_str()));
    if (!d) return 0;
    while (dirent* entry = ::readdir(d.get())) {
      std::string_view number = SessionNumberOf(entry->d_name);
      if (!number.empty() && number != session.uid) numbers.emplace_back(number);
    }
  }
  if (numbers.empty()) return 0;
  // From a random place on, so that live sessions early in the folder never hide the others.
  const std::size_t from = OsRandomBelow(static_cast<std::uint32_t>(std::min<std::size_t>(numbers.size(), UINT32_MAX)));
  const Expiry expiry{0, std::max<std::int64_t>(timeout_minutes, 0), static_cast<std::int64_t>(std::time(nullptr))};
  int removed = 0;
  for (std::size_t i = 0; i < std::min(numbers.size(), kSweepLooks) && removed < kSweepRemovals; ++i)
    if (RemoveIfExpired(session.pathsys, numbers[(from + i) % numbers.size()], expiry)) ++removed;
  return removed;
}

Data* do_cleancache(Files& files, const Session& session, Data* minutesold, const char*, int) {
  if (InSandbox(files)) return DataCreateError();
  long minutes = 0;
  // Ages past a century are all the same.
  if (!ReadWholeNumber(minutesold->first(), 60L * 24 * 366 * 100, &minutes)) return DataCreateError();
  std::size_t slash = session.pathsys.rfind('/');
  if (slash == std::string::npos) return DataCreateError();
  std::string root = session.pathsys.substr(0, slash);
  // Idle longer than the limit: modified before now less the limit.
  std::time_t oldtime = std::time(nullptr) - static_cast<std::time_t>(minutes) * 60;
  bool opened = false;
  int deleted = CleanBuckets(session, root, oldtime, true, &opened);
  if (!opened) return DataCreateError();
  return DataCreateString(std::to_string(deleted));
}

int lssols(std::FILE* infile) {
  constexpr std::size_t kMarkerSize = sizeof kEngineMarker;
  const std::string_view marker(kEngineMarker, kMarkerSize);
  // Each block is searched together with the end of the one before, so a marker across two
  // blocks is found too.
  std::string window;
  char block[1024];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, infile)) > 0) {
    window.append(block, got);
    if (window.find(marker) != std::string::npos) return 1;
    window.erase(0, window.size() - std::min(window.size(), kMarkerSize - 1));
  }
  return 0;
}

Data* do_mftoc(const FileContext& cx, Data* fname) {
  if (InSandbox(cx.files) || fname->first().empty()) return DataCreateError();
  std::string destination = CgiDirectoryFile(cx.settings, fname->first());
  std::string source = constructfilename(cx.settings, cx.files, fname->first(), kKudRead);
  if (destination.empty() || source.empty() || !CarriesMarker(source)) return DataCreateError();
  std::string bytes;
  if (!ReadWholeFile(source, bytes) || !WriteFileReplacing(destination, bytes, 0755)) return DataCreateError();
  return DataCreateTrue();
}

Data* do_dffrc(const FileContext& cx, Data* fname) {
  if (InSandbox(cx.files) || fname->first().empty()) return DataCreateError();
  std::string path = CgiDirectoryFile(cx.settings, fname->first());
  if (path.empty()) return DataCreateError();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return DataCreateTrue();
  if (!CarriesMarker(path)) return DataCreateError();
  ::unlink(path.c_str());
  return ::access(path.c_str(), F_OK) == 0 ? DataCreateError() : DataCreateTrue();
}
