#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/file_copy.h"

namespace {

constexpr std::string_view kTemporaryMark = ".tmp";

// The process a temporary's name marks: ".tmp" and a process number, without a sign or a
// leading zero. 0 when the name ends in no such mark.
long MarkedProcess(std::string_view name, std::size_t* mark_at) {
  *mark_at = name.rfind(kTemporaryMark);
  if (*mark_at == std::string_view::npos || *mark_at == 0) return 0;
  std::string_view digits = name.substr(*mark_at + kTemporaryMark.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// The temporaries in `dir` of the file `base` (of every file for an empty `base`) whose
// process no longer exists. EPERM from kill means a process of another user lives under that
// number: its file stays.
void RemoveStale(const std::string& dir, std::string_view base) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
  if (!d) return;
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(d.get())) {
    std::string_view name = entry->d_name;
    std::size_t mark_at = 0;
    long pid = MarkedProcess(name, &mark_at);
    if (pid == 0 || (!base.empty() && (mark_at != base.size() || name.substr(0, mark_at) != base))) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Only a plain file of this user: the engine never left anything else under such a name.
    std::string stale = dir + "/" + std::string(name);
    struct stat st {};
    if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == self) ::unlink(stale.c_str());
  }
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

std::string TemporaryNameBeside(const std::string& path) {
  return path + std::string(kTemporaryMark) + std::to_string(static_cast<long>(::getpid()));
}

void RemoveStaleTemporaries(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  RemoveStale(dir, slash == std::string::npos ? path : path.substr(slash + 1));
}

void RemoveStaleTemporariesIn(const std::string& dir) { RemoveStale(dir, {}); }

bool WriteFileReplacing(const std::string& path, std::string_view content, unsigned mode) {
  if (!WriteFileReplacingThrough(path, TemporaryNameBeside(path), content, mode)) return false;
  RemoveStaleTemporaries(path);
  return true;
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
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

NewFileResult WriteNewFile(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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
  struct stat named {}, held {};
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

long long ModificationStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
