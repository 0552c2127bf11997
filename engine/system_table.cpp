#include "engine/system_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "core/errors.h"
#include "core/mystring.h"
#include "engine/engine_state.h"
#include "engine/session_lock.h"
#include "language/run.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/owner_only.h"
#include "settings/config.h"

namespace {

constexpr std::size_t kFieldSize = 10;
constexpr long kMaxField = 999999999;  // nine digits
constexpr long kMaxNumberTries = 1000000;

long Field(const std::string& buf, int n) {
  long value = 0;
  for (std::size_t i = static_cast<std::size_t>(n) * kFieldSize; i < (n + 1) * kFieldSize && i < buf.size(); ++i) {
    if (!IsAsciiDigit(static_cast<unsigned char>(buf[i]))) break;
    value = value * 10 + (buf[i] - '0');
  }
  return value;
}

bool ReadTable(const std::string& path, std::string& buf) {
  return ReadWholeFile(path, buf) && buf.size() >= kSystemTableSize;
}

// Clears a cache subdirectory whose system table is gone: every file except the lock files.
void ClearCacheSubdirectory(const Session& session, const Settings& settings, std::time_t datenow) {
  if (DIR* dir = ::opendir(session.pathsys.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || name == "server.sys.opn" || name == "server.sys0.opn" ||
          name == "server.sys1.opn")
        continue;
      std::string path = session.pathsys + "/" + name;
      if (!IsDirectory(path)) ::unlink(path.c_str());
    }
    ::closedir(dir);
  }
  char when[64] = "";
  struct tm local {};
  if (localtime_r(&datenow, &local)) asctime_r(&local, when);
  std::string log = settings.config.pathhtml + "/system/cacheerrors.dat";
  // The time text ends in its own line feed, and the line in one more.
  if (OwnedFile f = OpenFile(log, "ab")) std::fprintf(f.get(), "Cache directory cleared %s\n", when);
}

// One copy of the table, written over itself: it has one size, so a write over the old copy is
// whole or not made (a kill cannot cut one write short), and the other copy is written after it.
// No file is made and renamed, which would keep the server-wide lock held for the directory's
// sake. A copy a refused write may have left part new and part old is removed: the other one is
// whole.
void WriteTableFile(EngineSessionLock& lock, const Session& session, const std::string& path, const std::string& bytes,
                    const char* cannot_open, const char* cannot_write) {
  assert(lock.server_lock.IsHeld());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kOwnerOnlyFile);
  if (fd < 0) {
    funl(lock, session, 0);
    exit_message(cannot_open);
  }
  // Opened just now, the file is written from its start.
  bool ok = WriteAll(fd, bytes);
  struct stat st {};
  if (ok && ::fstat(fd, &st) == 0 && st.st_size != static_cast<off_t>(bytes.size()))
    ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    funl(lock, session, 0);
    exit_message(cannot_write);
  }
}

enum class Made { kCreated, kExists, kFailed };

// Creates a file holding "0", refusing one that exists. Up to ten attempts a second apart at
// creating it; a file whose "0" the disk refuses is removed again and not tried again (a full
// disk frees no space by waiting), so that it never stands for a number taken.
Made CreateHolding0(const std::string& path) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0 && errno == EEXIST) return Made::kExists;
    if (fd < 0) continue;
    bool ok = ::write(fd, "0", 1) == 1;
    ok = ::close(fd) == 0 && ok;
    if (ok) return Made::kCreated;
    ::unlink(path.c_str());
    return Made::kFailed;
  }
  return Made::kFailed;
}

// A session number is held while any of its lock or variable files exists.
bool SessionNumberInUse(const Session& session, long n) {
  const std::string number = std::to_string(n);
  for (const char* ext : {".v", ".lck", ".opn", ".c", ".d"})
    if (::access(SessionFileName(session.pathsys, number, ext).c_str(), F_OK) == 0) return true;
  return false;
}

// Takes the first free number from `from` on and marks it held with its history lock file, so
// that the next start, once the server-wide lock is free, sees it taken. Under that lock: a run
// renames its history lock file while it holds it, so an exclusive creation alone could give a
// number whose run has its file under the other name to a second start.
long TakeSessionNumber(EngineSessionLock& lock, const Session& session, long from) {
  assert(lock.server_lock.IsHeld());
  long n = from > 0 && from <= kMaxField ? from : 1;
  for (long tries = 0; tries < kMaxNumberTries; ++tries, n = n >= kMaxField ? 1 : n + 1) {
    if (SessionNumberInUse(session, n)) continue;
    // A history lock file that cannot be made at all is gone without, as before.
    if (CreateHolding0(SessionFileName(session.pathsys, std::to_string(n), ".c")) != Made::kExists) return n;
  }
  funl(lock, session, 0);
  exit_message("No Free Session Number");
}

}  // namespace

void FixPathsys(Run& run, const std::string& hostname) {
  Session& session = run.session;
  session.pathsys = SessionDirectory(session.pathsys, hostname, run.settings.config.MemberName, session.cachesubdir);
  if (session.pathsys.size() + 11 >= 256) exit_message("Pathsys + 11 Exceeds FILEPATHSIZE!");
  session.fsys = session.pathsys + "/server.sys";
  run.engine->lock.fsysbak = session.pathsys + "/server.bak";
}

int GetStartDay(std::time_t locdatenow) {
  struct tm local {};
  if (!localtime_r(&locdatenow, &local)) return 1;
  return local.tm_mday;
}

SystemTable ParseSystemTable(const std::string& bytes) {
  SystemTable table;
  table.maxuserno = Field(bytes, 0);
  table.totalusers = Field(bytes, 1);
  table.todayusers = Field(bytes, 2);
  table.todaydate = Field(bytes, 3);
  table.nextuserno = Field(bytes, 4);
  return table;
}

SystemTable load_system_table(Run& run, int day, std::time_t locdatenow) {
  const Session& session = run.session;
  const EngineSessionLock& lock = run.engine->lock;
  std::string buf;
  if (ReadTable(session.fsys, buf) || ReadTable(lock.fsysbak, buf)) {
    SystemTable table = ParseSystemTable(buf);
    table.totalusers += 1;
    table.todayusers = table.todaydate == day ? table.todayusers + 1 : 1;
    return table;
  }
  SetErrmsg(run.errors, "No System Variable File server.sys");
  yyerror1();
  ClearCacheSubdirectory(session, run.settings, locdatenow);
  return SystemTable{};
}

std::string fillsysbuff(const SystemTable& table, int day) {
  std::string out;
  for (long value : {table.maxuserno, table.totalusers, table.todayusers, static_cast<long>(day), table.nextuserno}) {
    // A count past nine digits starts again from 0 rather than overflowing its field.
    std::string text = std::to_string(value > kMaxField || value < 0 ? 0 : value);
    text.resize(kFieldSize, '\0');
    out += text;
  }
  return out;
}

void save_system_table(EngineSessionLock& lock, const Session& session, const SystemTable& table, int day) {
  std::string bytes = fillsysbuff(table, day);
  WriteTableFile(lock, session, session.fsys, bytes, "No Permission To Write File fsys",
                 "Error Writing System Variable File");
  WriteTableFile(lock, session, lock.fsysbak, bytes, "No Permission To Write File fsysbak",
                 "Error Writing System Variable File Backup");
}

void deleteusr(const Session& session, long myuserno) {
  const std::string number = std::to_string(myuserno);
  // The variable file's temporary too, which a run that died while saving may have left.
  for (const char* ext : {".a", ".b", ".h", ".out", ".opn", ".lck", ".temp", ".1.f", ".2.f"})
    ::unlink(SessionFileName(session.pathsys, number, ext).c_str());
  for (int n = 3;; ++n)
    if (::unlink(SessionFileName(session.pathsys, number, "." + std::to_string(n) + ".f").c_str()) != 0) break;
}

void glxU(Run& run, std::time_t locdatenow, long* userno) {
  Session& session = run.session;
  EngineSessionLock& lock = run.engine->lock;
  session.cachesubdir = "00";
  FixPathsys(run, run.settings.config.MemberName);
  int day = GetStartDay(locdatenow);
  funl(lock, session, 1);
  SystemTable table = load_system_table(run, day, locdatenow);
  long n = TakeSessionNumber(lock, session, table.totalusers);
  save_system_table(lock, session, table, day);
  funl(lock, session, 0);
  if (session.pathsys.size() + 10 > 256) exit_message("Filename Variable Overflow In Main");
  deleteusr(session, n);
  session.uid = std::to_string(n);
  session.BuildSessionFileNames();
  HoldNewSessionLock(lock, session);
  *userno = n;
}
