/*
 * Opens non-blocking IPv4 sockets and turns the outcome of each system call into an IoResult, with
 * poll doing the waiting. A socket goes from Create through StartConnect and WaitConnected to Send
 * and Receive; after kWouldBlock the caller waits and tries again. A name look-up runs on a
 * detached thread that hands its answer to the NameLookup through a block both own, guarded by a
 * mutex.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// getaddrinfo with the given flags: the first IPv4 address.
bool Resolve(const std::string& host, int flags, IPv4Address* address) {
  addrinfo hints{};
  // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(address->data(), &in->sin_addr.s_addr, 4);
  ::freeaddrinfo(found);
  return true;
}

}  // namespace

bool LookupIPv4(const std::string& host, IPv4Address* address) { return Resolve(host, 0, address); }

// Owned by the NameLookup and its thread together, so whichever ends last frees it.
struct NameLookup::Shared {
  std::mutex mutex;
  std::condition_variable answered;
  State state = State::kPending;
  IPv4Address address{};
};

NameLookup::NameLookup(const std::string& host) : shared_(std::make_shared<Shared>()) {
  // No lock is needed yet, as the thread has not started. AI_NUMERICHOST keeps this call from
  // asking a name server.
  if (Resolve(host, AI_NUMERICHOST, &shared_->address)) {
    shared_->state = State::kFound;
    return;
  }
  // Captures copies and not `this`, because the thread may outlive the NameLookup.
  auto look_up = [host, shared = shared_] {
    // Resolved into a local first: holding the mutex during the look-up would keep Wait from
    // returning at its time-out.
    IPv4Address address{};
    bool ok = LookupIPv4(host, &address);
    std::lock_guard<std::mutex> hold(shared->mutex);
    shared->address = address;
    shared->state = ok ? State::kFound : State::kNotFound;
    shared->answered.notify_all();
  };
  try {
    std::thread(look_up).detach();
  } catch (const std::system_error&) {
    look_up();  // no thread to be had: the look-up waits here
  }
}

NameLookup::State NameLookup::Wait(int timeout_ms, IPv4Address* address) {
  std::unique_lock<std::mutex> hold(shared_->mutex);
  // The predicate returns at once when the answer is already in, and sleeps on after a spurious
  // wake-up. After a time-out the state is still kPending and Wait may be called again.
  shared_->answered.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                             [this] { return shared_->state != State::kPending; });
  if (shared_->state == State::kFound) *address = shared_->address;
  return shared_->state;
}

namespace {

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

bool PollFor(int fd, short events, int timeout_ms) {
  // poll skips a negative descriptor and would sleep out the whole time-out.
  if (fd < 0) return false;
  pollfd p{fd, events, 0};
  int n;
  do { n = ::poll(&p, 1, timeout_ms); } while (n < 0 && errno == EINTR);
  return n > 0;
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

// The source is left at -1, so its destructor does not close the descriptor that moved here.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool TcpSocket::Create() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd_ >= 0;
}

IoResult TcpSocket::StartConnect(const IPv4Address& address, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  std::memcpy(&to.sin_addr.s_addr, address.data(), 4);
  int rc;
  do { rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to); } while (rc != 0 && errno == EINTR);
  if (rc == 0) return IoResult::kDone;
  return errno == EINPROGRESS ? IoResult::kWouldBlock : IoResult::kFailed;
}

IoResult TcpSocket::WaitConnected(int timeout_ms) {
  // A connect that failed also makes the socket writable, so SO_ERROR has to tell success from
  // failure.
  if (!PollFor(fd_, POLLOUT, timeout_ms)) return IoResult::kWouldBlock;
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return IoResult::kFailed;
  if (err != 0) {
    // getsockopt delivers the connect's error in `err`; callers look for it in errno.
    errno = err;
    return IoResult::kFailed;
  }
  return IoResult::kDone;
}

bool TcpSocket::IsConnected() const {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  return fd_ >= 0 && ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

IoResult TcpSocket::Send(const char* data, std::size_t length, std::size_t* taken) {
  *taken = 0;
  ssize_t n;
  // The system may take fewer than `length` bytes; the caller sends the rest.
  do { n = ::send(fd_, data, length, MSG_NOSIGNAL); } while (n < 0 && errno == EINTR);
  if (n >= 0) {
    *taken = static_cast<std::size_t>(n);
    return IoResult::kDone;
  }
  return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kFailed;
}

IoResult TcpSocket::Receive(char* buffer, std::size_t length, std::size_t* got) {
  *got = 0;
  ssize_t n;
  do { n = ::recv(fd_, buffer, length, 0); } while (n < 0 && errno == EINTR);
  if (n > 0) {
    *got = static_cast<std::size_t>(n);
    return IoResult::kDone;
  }
  // `length` must be above 0, since a receive of 0 bytes would also return 0 and look like a
  // close.
  if (n == 0) return IoResult::kClosed;
  return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kFailed;
}

bool TcpSocket::WaitReadable(int timeout_ms) const { return PollFor(fd_, POLLIN, timeout_ms); }

bool TcpSocket::WaitWritable(int timeout_ms) const { return PollFor(fd_, POLLOUT, timeout_ms); }

void TcpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
