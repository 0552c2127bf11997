#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_copy.h"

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
  return path + ".tmp" + std::to_string(static_cast<long>(::getpid()));
}

bool WriteFileReplacing(const std::string& path, std::string_view content, unsigned mode) {
  return WriteFileReplacingThrough(path, TemporaryNameBeside(path), content, mode);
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
