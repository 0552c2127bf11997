#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/file_copy.h"
#include "platform/owned_file.h"
#include "platform/random_access_file.h"

namespace {

constexpr std::string_view kTemporaryMark = ".tmp";

// A file of this user that no live writer holds locked, still under `name`: what a writer that
// died left behind. The descriptor `fd` (open on `name`) then holds the lock.
bool HeldAfterDeadWriter(const std::string& name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && IsSameFile(name, fd);
}

// The process number of a fallback temporary's mark (".tmp" and digits without a leading
// zero); 0 for any other name.
long MarkedProcess(std::string_view mark) {
  if (mark.substr(0, kTemporaryMark.size()) != kTemporaryMark) return 0;
  std::string_view digits = mark.substr(kTemporaryMark.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Removes `name` in `dir` when it is a temporary that a writer which died left: a held one no
// process holds, or a fallback one of a process that no longer exists (EPERM from kill means a
// process of another user lives under that number).
void RemoveIfStale(const std::string& dir, std::string_view name) {
  std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return;
  std::string path = dir + "/" + std::string(name);
  if (name.substr(mark) == std::string(kTemporaryMark) + "0") {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    if (HeldAfterDeadWriter(path, fd)) ::unlink(path.c_str());  // under the lock: no one takes it over meanwhile
    ::close(fd);
    return;
  }
  long pid = MarkedProcess(name.substr(mark));
  if (pid == 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
}

}  // namespace

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string TemporaryNameBeside(const std::string& path) { return path + std::string(kTemporaryMark) + "0"; }

int OpenTemporaryBeside(const std::string& path, unsigned mode, std::string* name) {
  const auto m = static_cast<mode_t>(mode);
  const std::string held = TemporaryNameBeside(path);
  // A few rounds: the name may be renamed into place or removed between the open and the lock.
  for (int round = 0; round < 3; ++round) {
    int fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, m);
    if (fd >= 0) {
      const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (locked && IsSameFile(held, fd)) {
        *name = held;
        return fd;
      }
      // Made and held here, but a look could not tell it is the name's: it goes, or it would
      // stand empty for good.
      if (locked) RemoveIfSameFile(held, fd);
      ::close(fd);
      break;  // another writer took it the moment it was made
    }
    if (errno != EEXIST) return -1;
    fd = ::open(held.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return -1;
    }
    if (HeldAfterDeadWriter(held, fd)) {
      // Taken over: emptied, and with this writer's mode (less the umask).
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::ftruncate(fd, 0) == 0 && ::fchmod(fd, m & ~mask) == 0) {
        *name = held;
        return fd;
      }
      ::close(fd);
      return -1;
    }
    bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (busy) break;
  }
  // A live writer holds it: this one writes beside it under a name of its own.
  *name = path + std::string(kTemporaryMark) + std::to_string(static_cast<long>(::getpid()));
  return ::open(name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, m);
}

void RemoveStaleTemporariesIn(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
  if (!d) return;
  while (const dirent* entry = ::readdir(d.get())) RemoveIfStale(dir, entry->d_name);
}

namespace {

// A rename over `to` that leaves the old file's blocks to be freed after it: the file it replaces
// is held open until the rename is done, so the filesystem frees (and may discard) them as that
// descriptor closes, not inside the rename, where it holds the folder's lock against every other
// writer of the folder.
bool RenameOver(const std::string& from, const std::string& to) {
  const OwnedFd replaced(::open(to.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, std::string_view content, unsigned mode) {
  std::string temp;
  int fd = OpenTemporaryBeside(path, mode, &temp);
  if (fd < 0) return false;
  // The rename comes before the close: the lock keeps the name this writer's until it is gone.
  bool ok = WriteAll(fd, content) && RenameOver(temp, path);
  if (!ok) ::unlink(temp.c_str());
  ::close(fd);
  return ok;
}

bool WriteFileReplacingThrough(const std::string& path, const std::string& temp, std::string_view content,
                               unsigned mode) {
  // A new file each time: a writer that still has an old one open never writes into this one.
  const auto m = static_cast<mode_t>(mode);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  ok = (::close(fd) == 0) && ok;
  if (!ok || !RenameOver(temp, path)) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

NewFileResult WriteNewFile(const std::string& path, std::string_view content, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST ? NewFileResult::kExists : NewFileResult::kOpenFailed;
  bool ok = WriteAll(fd, content);
  ok = (::close(fd) == 0) && ok;
  if (ok) return NewFileResult::kWritten;
  ::unlink(path.c_str());
  return NewFileResult::kWriteFailed;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Presence PresenceAfterFailure(int error) { return error == ENOENT ? Presence::kNone : Presence::kUnknown; }

Presence FilePresence(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PresenceAfterFailure(errno);
  return S_ISREG(st.st_mode) ? Presence::kFile : Presence::kNone;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsNameOfNoFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !IsRegularFile(path);
}

bool RemoveName(const std::string& path) { return ::remove(path.c_str()) == 0 || errno == ENOENT; }

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool LookSameBytes(const std::string& a, const std::string& b, bool* same) {
  *same = false;
  RandomAccessFile fa, fb;
  for (const auto& [name, file] : {std::pair<const std::string*, RandomAccessFile*>{&a, &fa}, {&b, &fb}})
    if (!file->Open(*name, RandomAccessFile::kRead)) return PresenceAfterFailure(errno) == Presence::kNone;
  if (fa.SeenSize() != fb.SeenSize()) return true;
  std::string ba(std::min<std::int64_t>(fa.SeenSize(), 1 << 16), '\0'), bb(ba.size(), '\0');
  for (std::int64_t at = 0; at < fa.SeenSize(); at += static_cast<std::int64_t>(ba.size())) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(fa.SeenSize() - at, ba.size()));
    if (!fa.ReadAt(at, ba.data(), n) || !fb.ReadAt(at, bb.data(), n)) return false;
    if (std::memcmp(ba.data(), bb.data(), n) != 0) return true;
  }
  *same = true;
  return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  long r = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without renameat2: link then unlink never replaces an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool IsSameFile(const std::string& path, int fd) {
  struct stat named {
  }, held{};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_ino == held.st_ino &&
         named.st_dev == held.st_dev;
}

bool RemoveIfSameFile(const std::string& path, int fd) {
  std::string aside = path + ".gone" + std::to_string(static_cast<long>(::getpid()));
  if (::rename(path.c_str(), aside.c_str()) != 0) return false;
  if (IsSameFile(aside, fd)) {
    ::unlink(aside.c_str());
    return true;
  }
  if (!RenameNoReplace(aside, path)) ::unlink(aside.c_str());
  return false;
}

bool RenameReplace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  if (!CopyFileReplacing(from, to).ok()) return false;
  ::unlink(from.c_str());
  return true;
}

bool LinkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) return false;
  if (IsRegularFile(to) || !CopyFileReplacing(from, to).ok()) return false;
  return true;
}

long long ModificationStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
