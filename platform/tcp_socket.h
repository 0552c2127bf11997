// TCP client connections over IPv4: non-blocking sockets whose connects, sends and receives are
// waited for with poll, and the host-name look-up. Sends never raise SIGPIPE.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

using IPv4Address = std::array<unsigned char, 4>;  // network order, as the text writes it

// The first IPv4 address of a host name (a dotted quad stands for itself); false when the name
// does not resolve.
bool LookupIPv4(const std::string& host, IPv4Address* address);

// A host-name look-up that runs beside the caller, so that the caller can wait for it a slice at a
// time and give it up: a resolver that never answers holds a thread until it gives up itself,
// never the caller. A dotted quad is answered at once.
class NameLookup {
 public:
  explicit NameLookup(const std::string& host);
  enum class State { kPending, kFound, kNotFound };
  // Waits up to timeout_ms for the answer; kFound with *address set.
  State Wait(int timeout_ms, IPv4Address* address);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// What one non-blocking operation did.
enum class IoResult { kDone, kWouldBlock, kClosed, kFailed };

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;

  // A new non-blocking stream socket (closing any earlier one); false with errno set.
  bool Create();
  // Starts connecting: kDone when connected at once, kWouldBlock while pending, kFailed with
  // errno set.
  IoResult StartConnect(const IPv4Address& address, int port);
  // Waits up to timeout_ms for a pending connect: kDone connected, kWouldBlock still pending,
  // kFailed with errno set to the connect's error.
  IoResult WaitConnected(int timeout_ms);
  // Whether the socket has a connected peer.
  bool IsConnected() const;

  // One send; *taken gets the bytes the system took (kDone), kWouldBlock when it took none.
  IoResult Send(const char* data, std::size_t length, std::size_t* taken);
  // One receive of at most `length` bytes; kClosed when the peer has closed.
  IoResult Receive(char* buffer, std::size_t length, std::size_t* got);
  // Waits up to timeout_ms until a receive (or a send) would not block; false on time-out.
  bool WaitReadable(int timeout_ms) const;
  bool WaitWritable(int timeout_ms) const;

  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
