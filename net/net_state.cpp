/*
 * Keeps network waits inside one deadline. StartBudget sets that deadline in NetState, and
 * WaitSlice cuts what is left of it into waits of at most a second for the send, receive, look-up
 * and connect loops. Those loops try the operation first, ask for a slice only while it is
 * pending, then try again. The deadline is shared state, so a budget has to be started before they
 * are called, and consecutive calls draw on the same time.
 */
#include "net/net_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/data.h"
#include "core/run_limit.h"

long CellInteger(const Data* data) {
  if (!data || data->type != DATA_TEXT) return 0;
  return std::strtol(data->first().c_str(), nullptr, 10);
}

long BudgetSeconds(const Data* data) {
  long seconds = CellInteger(data);
  // An empty cell, "0" and "-5" thus give 32000 seconds, while "20" gives 20.
  return seconds < 1 ? kDefaultWaitSeconds : seconds;
}

void StartBudget(NetState& net, long seconds) {
  // A budget beyond any run's length is no budget: the clock's range is kept.
  constexpr long kLongest = 100000000;
  // waitmax keeps the number as given; only the deadline is clamped. A negative count gives a
  // deadline that is already reached, and a huge one cannot overflow the clock's time point.
  net.waitmax = seconds;
  net.started = NetClock::now();
  net.deadline = net.started + std::chrono::seconds(std::clamp(seconds, 0L, kLongest));
  net.timed_out = false;
}

int WaitSlice(NetState& net) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(net.deadline - NetClock::now()).count();
  // The cast drops fractions of a millisecond, so less than 1 ms left counts as spent. A stopped
  // run ends the wait the same way as a spent budget, so callers need one test only. With 2500 ms
  // left the slices are at most 1000, 1000 and 500.
  if (left <= 0 || run_stop.load(std::memory_order_relaxed)) {
    net.timed_out = true;
    return 0;
  }
  return static_cast<int>(std::min<long long>(left, 1000));
}

long BudgetElapsedSeconds(const NetState& net) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(NetClock::now() - net.started).count());
}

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
    // Any result but a connection that takes no bytes for now ends the send at once; *sent then
    // still tells how much went out before.
    int slice = r == IoResult::kWouldBlock ? WaitSlice(net) : 0;
    if (slice == 0) return -1;
    socket.WaitWritable(slice);
  }
  return 0;
}

ReadEnd myread(NetState& net, TcpSocket& socket, char* buffer, std::size_t length, std::size_t* got) {
  for (;;) {
    IoResult r = socket.Receive(buffer, length, got);
    if (r == IoResult::kDone) return ReadEnd::kData;
    if (r == IoResult::kClosed) return ReadEnd::kClosed;
    if (r == IoResult::kFailed) return ReadEnd::kFailed;
    // Reached only when nothing has arrived yet, so bytes already waiting are returned even after
    // the deadline.
    int slice = WaitSlice(net);
    if (slice == 0) return ReadEnd::kTimedOut;
    socket.WaitReadable(slice);
  }
}

LookupOutcome LookupPolled(NetState& net, const std::string& host, IPv4Address* address) {
  NameLookup lookup(host);
  for (;;) {
    // Asked before the budget: an answer that is there already is taken.
    NameLookup::State state = lookup.Wait(0, address);
    if (state == NameLookup::State::kPending) {
      int slice = WaitSlice(net);
      if (slice == 0) return LookupOutcome::kTimedOut;
      state = lookup.Wait(slice, address);
    }
    if (state == NameLookup::State::kFound) return LookupOutcome::kFound;
    if (state == NameLookup::State::kNotFound) return LookupOutcome::kNotFound;
  }
}

ConnectOutcome ConnectPolled(NetState& net, TcpSocket& socket, const IPv4Address& address, int port, int fast_polls) {
  IoResult r = socket.StartConnect(address, port);
  if (r == IoResult::kDone) return ConnectOutcome::kConnected;
  if (r == IoResult::kFailed) return ConnectOutcome::kStartFailed;
  for (;;) {
    int slice = WaitSlice(net);
    if (slice == 0) return ConnectOutcome::kTimedOut;
    if (fast_polls > 0) {
      --fast_polls;
      slice = 1;
    }
    r = socket.WaitConnected(slice);
    if (r == IoResult::kDone) break;
    if (r == IoResult::kFailed) return ConnectOutcome::kPollFailed;
  }
  // A finished wait is checked against the socket itself before it counts as connected.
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
