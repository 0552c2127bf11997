// The network subsystem's state: the socket slots of scripts and of the mail sender, and the
// time budget of the operation in progress: a deadline on the monotonic clock that every wait
// on a peer is inside, whatever the peer sends. Also the send and receive helpers that wait
// under that budget.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/tcp_socket.h"

struct Data;

constexpr int kSocketSlots = 11;  // 0 to 9 for scripts; 10, which scripts call 99, for the mail sender
constexpr int kInternalSlot = 10;
constexpr long kDefaultWaitSeconds = 32000;

struct SocketSlot {
  TcpSocket socket;
  bool open = false;
  long waitmax = 0;     // the budget given at open; every built-in call on the slot starts afresh with it
  std::string pending;  // received behind the last line taken, the start of the next
  void Close() {
    socket.Close();
    open = false;
    pending.clear();
  }
};

using NetClock = std::chrono::steady_clock;

struct NetState {
  std::array<SocketSlot, kSocketSlots> slots;
  long waitmax = 0;  // the budget of the operation in progress, in seconds
  NetClock::time_point started;
  NetClock::time_point deadline;
  bool timed_out = false;  // the operation ran out of its budget (or the run out of its time)
  // Set while the mail sender drives the slots: the read and write built-ins then keep the
  // sender's one budget for the whole dialogue.
  int doing_internal = 0;
};

// A cell read as a decimal integer, as the network built-ins read their numbers (leading blanks
// and a sign allowed, stops at the first other character; empty or no number is 0).
long CellInteger(const Data* data);
// A time budget argument: its integer, or kDefaultWaitSeconds when that is below 1.
long BudgetSeconds(const Data* data);
// Starts a fresh budget for the operation in progress.
void StartBudget(NetState& net, long seconds);
// The milliseconds one wait may last: at most a second, so that a run whose time is up stops
// waiting soon; 0 when the budget is spent (timed_out is then set).
int WaitSlice(NetState& net);
// Whole seconds since the budget started.
long BudgetElapsedSeconds(const NetState& net);

// How a receive ended.
enum class ReadEnd { kData, kClosed, kFailed, kTimedOut };

// Sends every byte, waiting under the budget while the connection takes none: 0 when all were
// taken, -1 when the connection failed or the budget ran out.
int mywrite(NetState& net, TcpSocket& socket, std::string_view buffer);
// The same, telling how many bytes were taken.
int mywrite(NetState& net, TcpSocket& socket, std::string_view buffer, std::size_t* sent);
// One receive of at most `length` bytes, waiting under the budget: kData with *got bytes, or how
// it ended (kClosed: the peer closed in order; kFailed: the connection failed, a reset too).
ReadEnd myread(NetState& net, TcpSocket& socket, char* buffer, std::size_t length, std::size_t* got);

// How a look-up waited for under the budget ended.
enum class LookupOutcome { kFound, kNotFound, kTimedOut };
// The first IPv4 address of a host name (a dotted quad stands for itself), within the budget.
LookupOutcome LookupPolled(NetState& net, const std::string& host, IPv4Address* address);

// How a polled connect ended.
enum class ConnectOutcome { kConnected, kStartFailed, kPollFailed, kTimedOut, kNotConnected };
// Connects the created socket, polling a pending connect: first `fast_polls` millisecond polls,
// then waits of up to a second, all under the budget. After kPollFailed errno holds the
// connect's error.
ConnectOutcome ConnectPolled(NetState& net, TcpSocket& socket, const IPv4Address& address, int port, int fast_polls);

// The message of a socket that could not be created, for the system's error number; nullptr for
// an error that has none.
const char* SocketErrorText(int error);
