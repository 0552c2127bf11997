// Owners of an open file: a stream and a descriptor, closed when their owner goes, also when a
// throw unwinds past it (a restart of the session).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen with the stream closed on exec: `mode` without the "e", which is added.
OwnedFile OpenFile(const std::string& path, const char* mode);
// Closes now; the close's result, which tells a write's buffered end got out (0 when none is open).
int CloseFile(OwnedFile& file);

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held and holds `fd` instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};
