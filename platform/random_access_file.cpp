/*
 * Reads and writes a file by pread and pwrite, so calls share no file position. ReadAt offers
 * small reads to ReadAhead, which copies them out of a window in memory, or fills a new one when
 * the read closely follows the last; whatever it declines goes to ReadSome. The end of the
 * previous small read, kept in last_end_, decides whether a window may start. Whatever changes the
 * file or the descriptor drops the window first or along the way, since its bytes could no longer
 * be relied on to match.
 */
#include "platform/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_identity.h"

bool RandomAccessFile::Open(const std::string& path, Mode mode) {
  // Closing first means a failed open leaves the object closed, not still on its former file.
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kUpdate: flags |= O_RDWR; break;
    case kCreate: flags |= O_RDWR | O_CREAT; break;
    case kTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat st {};
  const bool looked = ::fstat(fd, &st) == 0;
  if (!looked || !S_ISREG(st.st_mode)) {
    // What failed stays in errno for the caller to judge; a name that is no file's is no absence.
    const int error = looked ? EISDIR : errno;
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = error;
    return false;
  }
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  seen_size_ = st.st_size;
  DropWindow();
  return true;
}

bool RandomAccessFile::OpenTemporaryIn(const std::string& dir) {
  Close();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // A file system without files of no name: one is named, and the name goes at once.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = dir + "/.tmpXXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // The open descriptor keeps the file's contents alive without a name until it is closed.
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return false;
  fd_ = fd;
  seen_size_ = 0;
  DropWindow();
  return true;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
  if (this == &other) return *this;
  Close();
  fd_ = other.fd_;
  readahead_ = other.readahead_;
  device_ = other.device_;
  inode_ = other.inode_;
  seen_size_ = other.seen_size_;
  // The other object must give up the descriptor, or its destructor would close the one now held
  // here.
  other.fd_ = -1;
  other.DropWindow();
  return *this;
}

bool RandomAccessFile::StillNamedBy(const std::string& path) {
  long long size = -1;
  if (fd_ < 0 || !NamesFile(path, device_, inode_, &size)) return false;
  seen_size_ = size;
  return true;
}

void RandomAccessFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  seen_size_ = -1;
  DropWindow();
}

void RandomAccessFile::SetReadAhead(std::size_t bytes) {
  readahead_ = bytes;
  DropWindow();
}

void RandomAccessFile::WindowRoom(std::size_t n) const {
  // Grown only: the reads fill it, and look-ups one after another reuse it without clearing it.
  if (window_.size() < n) window_.resize(n);
}

bool RandomAccessFile::FillWindow(std::int64_t offset, std::size_t n) const {
  WindowRoom(n);
  if (ReadSome(offset, window_.data(), n) != static_cast<long>(n)) {
    DropWindow();
    return false;
  }
  window_at_ = offset;
  window_size_ = n;
  // With no last end known, the first read outside this window goes directly to the file instead
  // of starting another window.
  last_end_ = -1;
  return true;
}

void RandomAccessFile::DropWindow() const {
  window_size_ = 0;
  window_at_ = -1;
  last_end_ = -1;
}

bool RandomAccessFile::ReadAhead(std::int64_t offset, void* buffer, std::size_t n) const {
  const bool inside = window_at_ >= 0 && offset >= window_at_ &&
                      offset + static_cast<std::int64_t>(n) <= window_at_ + static_cast<std::int64_t>(window_size_);
  if (!inside) {
    // Only a read that follows the last one closely starts a window: scattered reads stay small.
    // Reads further apart than an eighth of the window (the hits of a sparse search) would use
    // too little of it to pay for copying it.
    const bool follows =
        last_end_ >= 0 && offset >= last_end_ && offset - last_end_ <= static_cast<std::int64_t>(readahead_ / 8);
    // With readahead_ at 4096 and the last read ending at 1000, offsets 1000 to 1512 start a
    // window; 1513 does not.
    if (!follows) return false;
    WindowRoom(readahead_);
    const long got = ReadSome(offset, window_.data(), readahead_);
    // Near the end of the file the window may come back short; it is kept as long as it covers
    // this read.
    if (got < static_cast<long>(n)) {
      DropWindow();
      return false;
    }
    window_size_ = static_cast<std::size_t>(got);
    window_at_ = offset;
  }
  // The read lies within the window, and the window within its buffer.
  assert(offset >= window_at_ &&
         offset + static_cast<std::int64_t>(n) <= window_at_ + static_cast<std::int64_t>(window_size_) &&
         window_size_ <= window_.size());
  std::memcpy(buffer, window_.data() + (offset - window_at_), n);
  last_end_ = offset + static_cast<std::int64_t>(n);
  return true;
}

long RandomAccessFile::ReadSome(std::int64_t offset, void* buffer, std::size_t n) const {
  if (fd_ < 0 || offset < 0) return -1;
  std::size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file is no error: the count so far is returned, and callers that need all n bytes
    // compare it.
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

bool RandomAccessFile::ReadAt(std::int64_t offset, void* buffer, std::size_t n) const {
  // Reads above a quarter of the window bypass it and leave last_end_ as it was; with 4096 set,
  // that is anything over 1024 bytes.
  if (readahead_ > 0 && fd_ >= 0 && offset >= 0 && n <= readahead_ / 4) {
    if (ReadAhead(offset, buffer, n)) return true;
    // Noted even when ReadAhead declines, so that the next small read can be recognised as
    // following this one.
    last_end_ = offset + static_cast<std::int64_t>(n);
  }
  return ReadSome(offset, buffer, n) == static_cast<long>(n);
}

bool RandomAccessFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t n) {
  if (fd_ < 0 || offset < 0) return false;
  // Dropped before the first byte is written, so a write that fails halfway leaves no outdated
  // window either.
  DropWindow();
  std::size_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0 && errno == EINTR) continue;
    // Bytes written before the failure stay in the file.
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool RandomAccessFile::Truncate(std::int64_t length) {
  if (fd_ < 0 || length < 0) return false;
  DropWindow();
  int r;
  do r = ::ftruncate(fd_, static_cast<off_t>(length));
  while (r < 0 && errno == EINTR);
  return r == 0;
}

std::int64_t RandomAccessFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }
