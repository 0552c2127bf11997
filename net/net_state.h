// The network subsystem's state: the socket slots of scripts and of the mail sender, and the
// time budget that the operation in progress counts its one-second waits against. Also the
// send and receive helpers that wait under that budget.
#pragma once

#include <array>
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
  long waitmax = 0;  // the budget given at open; every read and write starts afresh with it
};

struct NetState {
  std::array<SocketSlot, kSocketSlots> slots;
  long waitseconds = 0;  // one-second waits counted so far
  long waitmax = 0;      // the budget of the operation in progress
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

// Sends every byte, waiting under the budget while the connection takes none: 0 when all were
// taken, -1 when the connection failed or the budget ran out.
int mywrite(NetState& net, TcpSocket& socket, std::string_view buffer);
// The same, telling how many bytes were taken.
int mywrite(NetState& net, TcpSocket& socket, std::string_view buffer, std::size_t* sent);
// One receive of at most `length` bytes: the count (0 when the peer closed, the receive failed or
// the budget ran out). The first second of waiting is spent in uncounted millisecond polls.
std::size_t myread(NetState& net, TcpSocket& socket, char* buffer, std::size_t length);
// As myread, but every wait is a counted one-second wait.
std::size_t myoldread(NetState& net, TcpSocket& socket, char* buffer, std::size_t length);

// How a polled connect ended.
enum class ConnectOutcome { kConnected, kStartFailed, kPollFailed, kTimedOut, kNotConnected };
// Connects the created socket, polling a pending connect: first `fast_polls` uncounted
// millisecond polls, then one-second waits counted against the budget. After kPollFailed errno
// holds the connect's error.
ConnectOutcome ConnectPolled(NetState& net, TcpSocket& socket, const IPv4Address& address, int port, int fast_polls);

// The message of a socket that could not be created, for the system's error number; nullptr for
// an error that has none.
const char* SocketErrorText(int error);
