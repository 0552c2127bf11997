/*
 * Copies through a temporary file and reports the step that failed. The two Descriptor objects
 * close their files on every return, and each step after the copy runs only while the outcome is
 * still ok.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Adds to the byte count only after a whole block is written, so after a failure it holds the
// blocks completed before it.
CopyFailure CopyContent(int in, int out, long* bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CopyFailure::ReadInput;
    if (n == 0) return CopyFailure::None;
    if (!WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n)))) return CopyFailure::WriteOutput;
    *bytes += n;
  }
}

}  // namespace

CopyOutcome CopyFileReplacing(const std::string& from, const std::string& to) {
  CopyOutcome outcome;
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  // Tested on the open descriptor, so the file checked is the very one read; directories, FIFOs
  // and devices are refused.
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    outcome.failure = CopyFailure::OpenInput;
    return outcome;
  }
  std::string temp;
  Descriptor out(OpenTemporaryBeside(to, 0644, &temp));
  if (out.get() < 0) {
    outcome.failure = CopyFailure::OpenOutput;
    return outcome;
  }
  outcome.failure = CopyContent(in.get(), out.get(), &outcome.bytes);
  // Synced before the rename, so that the target's name does not come to lead to content that has
  // not reached the disk.
  if (outcome.ok() && ::fsync(out.get()) != 0) outcome.failure = CopyFailure::WriteOutput;
  // Renamed while still open: the temporary's lock lasts until it is in place.
  if (outcome.ok() && ::rename(temp.c_str(), to.c_str()) != 0) outcome.failure = CopyFailure::WriteOutput;
  if (!outcome.ok()) ::unlink(temp.c_str());
  return outcome;
}
