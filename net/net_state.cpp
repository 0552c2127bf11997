#include "net/net_state.h"

#include <cerrno>
#include <cstdlib>

#include "core/data.h"

long CellInteger(const Data* data) {
  if (!data || data->type != DATA_TEXT) return 0;
  return std::strtol(data->first().c_str(), nullptr, 10);
}

long BudgetSeconds(const Data* data) {
  long seconds = CellInteger(data);
  return seconds < 1 ? kDefaultWaitSeconds : seconds;
}

void StartBudget(NetState& net, long seconds) {
  net.waitseconds = 0;
  net.waitmax = seconds;
}

namespace {

// One counted wait; false when the budget is spent.
bool CountOneSecond(NetState& net) { return ++net.waitseconds <= net.waitmax; }

std::size_t Read(NetState& net, TcpSocket& socket, char* buffer, std::size_t length, int fast_polls) {
  for (;;) {
    std::size_t got = 0;
    IoResult r = socket.Receive(buffer, length, &got);
    if (r == IoResult::kDone) return got;
    if (r != IoResult::kWouldBlock) return 0;
    if (fast_polls > 0) {
      --fast_polls;
      socket.WaitReadable(1);
      continue;
    }
    if (!CountOneSecond(net)) return 0;
    socket.WaitReadable(1000);
  }
}

}  // namespace

int mywrite(NetState& net, TcpSocket& socket, std::string_view buffer) {
  std::size_t sent = 0;
  return mywrite(net, socket, buffer, &sent);
}

int mywrite(NetState& net, TcpSocket& socket, std::string_view buffer, std::size_t* sent) {
  *sent = 0;
  while (!buffer.empty()) {
    std::size_t taken = 0;
    IoResult r = socket.Send(buffer.data(), buffer.size(), &taken);
    if (r == IoResult::kDone) {
      buffer.remove_prefix(taken);
      *sent += taken;
      continue;
    }
    if (r != IoResult::kWouldBlock || !CountOneSecond(net)) return -1;
    socket.WaitWritable(1000);
  }
  return 0;
}

std::size_t myread(NetState& net, TcpSocket& socket, char* buffer, std::size_t length) {
  return Read(net, socket, buffer, length, 1000);
}

std::size_t myoldread(NetState& net, TcpSocket& socket, char* buffer, std::size_t length) {
  return Read(net, socket, buffer, length, 0);
}

ConnectOutcome ConnectPolled(NetState& net, TcpSocket& socket, const IPv4Address& address, int port, int fast_polls) {
  IoResult r = socket.StartConnect(address, port);
  if (r == IoResult::kDone) return ConnectOutcome::kConnected;
  if (r == IoResult::kFailed) return ConnectOutcome::kStartFailed;
  for (;;) {
    int timeout_ms = 1;
    if (fast_polls > 0) {
      --fast_polls;
    } else {
      if (!CountOneSecond(net)) return ConnectOutcome::kTimedOut;
      timeout_ms = 1000;
    }
    r = socket.WaitConnected(timeout_ms);
    if (r == IoResult::kDone) break;
    if (r == IoResult::kFailed) return ConnectOutcome::kPollFailed;
  }
  return socket.IsConnected() ? ConnectOutcome::kConnected : ConnectOutcome::kNotConnected;
}

const char* SocketErrorText(int error) {
  switch (error) {
    case ENETDOWN: return "The Windows Sockets implementation has detected that the network subsystem has failed.";
    case EAFNOSUPPORT: return "The specified address family is not supported.";
    case EINPROGRESS: return "A blocking Windows Sockets operation is in progress.";
    case EMFILE:
    case ENFILE: return "No more file descriptors are available.";
    case ENOBUFS:
    case ENOMEM: return "No buffer space is available. The socket cannot be created.";
    case EPROTONOSUPPORT: return "The specified protocol is not supported.";
    case EPROTOTYPE: return "The specified protocol is the wrong type for this socket.";
    case ESOCKTNOSUPPORT: return "The specified socket type is not supported in this address family.";
    default: return nullptr;
  }
}
