#include "files/cache_clean.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "core/session.h"
#include "core/session_time.h"
#include "core/variable_file.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/system_values.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/owner_only.h"
#include "platform/run_watch.h"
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

// What makes a session expired. CLEANCACHE judges by the age of its history index; the sweep by
// the save time its variable file holds, as a resume does, and spares a session that moved to
// another member host. Both spare a session that a live run holds.
struct Expiry {
  std::int64_t timeout_minutes = 0;  // the session's lifetime
  std::int64_t now = 0;
  // Whether local time kept one offset from UTC from well before the oldest save still alive
  // until now (no change to or from summer time): save times read with it need no time-zone work.
  bool one_offset = false;
  long utc_offset = 0;
};

bool SavedLongAgo(const std::string& cdir, std::string_view number, const Expiry& expiry, bool* has_variables) {
  OwnedFd f(::open(SessionFileName(cdir, number, ".v").c_str(), O_RDONLY | O_CLOEXEC));
  *has_variables = static_cast<bool>(f);
  // Without a variable file the session cannot be resumed: nothing of it is alive. An open or a
  // read that fails otherwise cannot tell, and the session is kept.
  if (!f) return PresenceAfterFailure(errno) == Presence::kNone;
  char head[256];
  ssize_t got = ::pread(f.get(), head, sizeof head, 0);
  if (got < 0) return false;
  VariableFileHead read;
  if (got == 0 || !ReadVariableFileHead(std::string_view(head, static_cast<std::size_t>(got)), &read)) return true;
  if (read.moved) return false;
  std::int64_t saved = 0;
  if (expiry.one_offset && DateTimeTextToSecondsWithOffset(read.savetime, expiry.utc_offset, &saved) &&
      saved + expiry.timeout_minutes * 60 > expiry.now)
    return false;
  return !SessionTimeValid(read.savetime, expiry.timeout_minutes, expiry.now);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

enum class Holder { kNone, kDead, kLive };

Holder LookAtHolder(const std::string& cdir, std::string_view number) {
  OwnedFd fd(::open(SessionFileName(cdir, number, ".lck").c_str(), O_RDONLY | O_CLOEXEC));
  // A lock file that cannot be looked at may be held: it is judged live.
  if (!fd) return PresenceAfterFailure(errno) == Presence::kNone ? Holder::kNone : Holder::kLive;
  // A live holder keeps its lock file locked while it runs.
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return Holder::kLive;
  // Otherwise the time it holds tells, as it tells a run that waits for the lock.
  unsigned char b[4] = {0, 0, 0, 0};
  if (::pread(fd.get(), b, 4, 0) != 4) return Holder::kDead;
  return IsStaleTime(TimeFromTime32Bytes(b), static_cast<long>(std::time(nullptr))) ? Holder::kDead : Holder::kLive;
}

enum class Judged { kNone, kKept, kRemoved };

// The sweep's look at session `number`, which may have any of its files or none.
Judged SweepOne(const std::string& cdir, std::string_view number, const Expiry& expiry) {
  const Holder holder = LookAtHolder(cdir, number);
  if (holder == Holder::kLive) return Judged::kKept;
  bool has_variables = false;
  if (!SavedLongAgo(cdir, number, expiry, &has_variables)) return Judged::kKept;
  if (!has_variables && holder == Holder::kNone) {
    struct stat st {};
    if (::stat(SessionFileName(cdir, number, ".c").c_str(), &st) == 0) {
      // A number just taken: its history lock file is made first, its session lock next.
      if (!IsStaleTime(static_cast<long>(st.st_mtime), static_cast<long>(expiry.now))) return Judged::kKept;
    } else if (!Exists(SessionFileName(cdir, number, ".a")) && !Exists(SessionFileName(cdir, number, ".d")) &&
               !Exists(SessionFileName(cdir, number, ".opn"))) {
      return Judged::kNone;
    }
  }
  deletesession(cdir, number);
  return Judged::kRemoved;
}

// Removes session `number` of the bucket `cdir` when its index is older than `oldtime` and no
// live run holds it; true when it went.
bool RemoveIfIdle(const std::string& cdir, std::string_view number, std::time_t oldtime) {
  struct stat st {};
  if (::stat(SessionFileName(cdir, number, ".a").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mtime >= oldtime || HeldByLiveRun(cdir, number)) return false;
  deletesession(cdir, number);
  return true;
}

// Where the sweep of a bucket goes on, as three fields of ten decimal digits: the next number to
// look at, the lowest number found in use in the pass under way (0: none yet), and how many
// numbers in a row were found unused. A pass walks the numbers in rising order, a bounded stretch
// per sweep, up to the newest numbers and a stretch of unused ones past them; the next pass starts
// from the lowest number in use, since numbers are taken in rising order.
constexpr const char* kSweepPlaceFile = "/server.swp";
constexpr std::size_t kPlaceField = 10;
constexpr int kPlaceFields = 3;

struct SweepPlace {
  long next = 1;
  long lowest = 0;
  long unused = 0;
};

SweepPlace ReadPlace(const ByteRangeLock& file) {
  char bytes[kPlaceFields * kPlaceField];
  long fields[kPlaceFields] = {0, 0, 0};
  if (file.ReadHead(bytes, sizeof bytes) == static_cast<long>(sizeof bytes))
    for (std::size_t f = 0; f < kPlaceFields; ++f)
      for (std::size_t i = f * kPlaceField;
           i < (f + 1) * kPlaceField && IsAsciiDigit(static_cast<unsigned char>(bytes[i])); ++i)
        fields[f] = fields[f] * 10 + (bytes[i] - '0');
  return SweepPlace{fields[0] > 0 ? fields[0] : 1, fields[1], fields[2]};
}

void WritePlace(ByteRangeLock& file, const SweepPlace& place) {
  char bytes[3 * 24];
  int made = std::snprintf(bytes, sizeof bytes, "%-10ld%-10ld%-10ld", place.next, place.lowest, place.unused);
  if (made == static_cast<int>(kPlaceFields * kPlaceField)) (void)file.WriteHead(bytes, kPlaceFields * kPlaceField);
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
    if (RemoveIfIdle(cdir, number, oldtime)) ++deleted;
  }
  return deleted;
}

bool HeldByLiveRun(const std::string& cdir, std::string_view number) {
  return LookAtHolder(cdir, number) == Holder::kLive;
}

int SweepExpiredSessions(const std::string& bucket, std::string_view own_number, std::int64_t timeout_minutes) {
  ByteRangeLock file;
  // One sweep of a bucket at a time: another one under way already does this share.
  if (!file.Open(bucket + kSweepPlaceFile, kOwnerOnlyFile) || !file.TryLockOpenFile()) return 0;
  long own = 0;
  for (char c : own_number) own = IsAsciiDigit(static_cast<unsigned char>(c)) ? own * 10 + (c - '0') : own;
  const long pass_end = static_cast<long>(kSweepLooks);
  SweepPlace place = ReadPlace(file);
  const std::int64_t lifetime = std::max<std::int64_t>(timeout_minutes, 0);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const long offset = UtcOffsetAt(now);
  const Expiry expiry{lifetime, now, UtcOffsetAt(now - lifetime * 60 - 2 * 3600) == offset, offset};
  int removed = 0;
  for (std::size_t looked = 0; looked < kSweepLooks && removed < kSweepRemovals; ++looked) {
    if (place.next > own && place.unused >= pass_end) {
      // A new pass, from the lowest number in use; from 1 when the numbers started again below it.
      place.next = place.lowest == 0 ? own : place.lowest <= own ? place.lowest : 1;
      place.lowest = 0;
      place.unused = 0;
    }
    const long n = place.next++;
    if (n == own) continue;
    switch (SweepOne(bucket, std::to_string(n), expiry)) {
      case Judged::kNone: ++place.unused; break;
      case Judged::kKept:
        place.unused = 0;
        if (place.lowest == 0 || n < place.lowest) place.lowest = n;
        break;
      case Judged::kRemoved:
        place.unused = 0;
        ++removed;
        break;
    }
  }
  WritePlace(file, place);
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
