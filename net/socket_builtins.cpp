/*
 * Gives scripts TCP connections that live in numbered slots of the shared NetState, and a line
 * reader that works on the slot handed to it. An open must succeed before a read or write is
 * accepted, and it leaves its time limit in the slot for the budgets of those later calls.
 * Received bytes go from the socket into the slot's pending buffer and from there, a line at a
 * time, to the caller. A failed read or look-up comes back as a two-cell status table, a
 * successful one as bare text.
 */
#include "net/socket_builtins.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "net/net_state.h"

Data* NetStatusTable(bool ok, std::string_view message) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, ok ? "TRUE" : "FALSE");
  DataPutIndex(table, 0, 1, message);
  return table;
}

// The bytes are gathered in a local array, so *address stays untouched when the text is refused.
int isanIP(std::string_view domainname, IPv4Address* address) {
  if (domainname.empty() || !IsAsciiDigit(domainname[0])) return 0;
  IPv4Address bytes{};
  int dots = 0;
  long value = 0;
  for (std::size_t i = 0; i < domainname.size(); ++i) {
    char c = domainname[i];
    if (IsAsciiDigit(c)) {
      value = value * 10 + (c - '0');
      // Tested after each digit, so value never passes 2559 and a long run of digits cannot
      // overflow it.
      if (value > 255) return 0;
      continue;
    }
    if (c != '.' || dots == 3) return 0;
    bytes[dots++] = static_cast<unsigned char>(value);
    value = 0;
    // A dot needs a digit behind it unless it ends the text: "1..2.3" is refused here, while
    // "1.2.3." goes on with value 0 for the last byte.
    if (i + 1 < domainname.size() && !IsAsciiDigit(domainname[i + 1])) return 0;
  }
  if (dots != 3) return 0;
  bytes[3] = static_cast<unsigned char>(value);
  *address = bytes;
  return 1;
}

Data* do_iplookup(Data* servername) {
  const std::string& host = servername->first();
  if (host.empty()) return NetStatusTable(false, "Lookup hostname is empty");
  IPv4Address address;
  if (!LookupIPv4(host, &address)) return NetStatusTable(false, Fmt("Server %s not found", host.c_str()));
  return DataCreateString(Fmt("%u.%u.%u.%u", address[0], address[1], address[2], address[3]));
}

SocketSlot* SlotOf(NetState& net, const Data* socketindex) {
  long index = CellInteger(socketindex);
  if (index == 99) return &net.slots[kInternalSlot];
  if (index < 0 || index > 9) return nullptr;
  return &net.slots[static_cast<std::size_t>(index)];
}

SlotRead ReadSlotLine(NetState& net, SocketSlot& slot, std::size_t maxsize, std::string* line) {
  // Received in blocks; what lies behind the line's end stays in the slot for the next read.
  constexpr std::size_t kBlock = 16384;
  line->clear();
  std::string& pending = slot.pending;
  std::size_t at = 0;
  for (;;) {
    while (at < pending.size()) {
      // The explicit length 2 keeps the NUL in the search set; when neither byte is found, stop is
      // the end of the buffer.
      std::size_t stop = std::min(pending.find_first_of(std::string_view("\n\0", 2), at), pending.size());
      // A line ends at CR LF or a NUL; a bare LF is one of its bytes.
      bool ends =
          stop < pending.size() &&
          (pending[stop] == '\0' || (stop > at ? pending[stop - 1] == '\r' : !line->empty() && line->back() == '\r'));
      std::size_t take = stop - at + (stop < pending.size() && !ends ? 1 : 0);
      // The CR counts towards the limit: "abc\r\n" has take 4, so maxsize 4 refuses it and 5 lets
      // it through. On refusal maxsize bytes of the line are dropped, and the next read starts in
      // the middle of it.
      if (line->size() + take >= maxsize) {
        pending.erase(0, at + (maxsize - line->size()));
        return SlotRead::kTooLong;
      }
      line->append(pending, at, take);
      at += take;
      if (ends) {
        if (pending[stop] == '\n') line->pop_back();
        pending.erase(0, stop + 1);
        return SlotRead::kLine;
      }
    }
    pending.clear();
    at = 0;
    pending.resize(kBlock);
    std::size_t got = 0;
    ReadEnd end = myread(net, slot.socket, pending.data(), kBlock, &got);
    // Growing the buffer filled it with NULs; without this cut to the bytes received, that filler
    // would be taken for line ends.
    pending.resize(got);
    if (end != ReadEnd::kData) return end == ReadEnd::kTimedOut ? SlotRead::kTimedOut : SlotRead::kFailed;
  }
}

std::string_view SlotReadFailure(SlotRead read) {
  switch (read) {
    case SlotRead::kTimedOut: return "Timed Out";
    case SlotRead::kTooLong: return "Message Too Long";
    // Also reached for kLine, so callers rule out a line before asking.
    default: return "Read Failed";
  }
}

namespace {

Data* OutOfBounds() { return NetStatusTable(false, "Socket Index Out of Bounds"); }

// A failed open: the slot's socket is closed and the table says why.
Data* OpenFailed(SocketSlot& slot, std::string_view message) {
  slot.Close();
  return NetStatusTable(false, message);
}

Data* Connected(SocketSlot& slot) {
  slot.open = true;
  return NetStatusTable(true, "OK");
}

// The budget of a read or write on the slot, unless the mail sender runs its own.
void SlotBudget(NetState& net, const SocketSlot& slot) {
  if (net.doing_internal != 1) StartBudget(net, slot.waitmax);
}

Data* ReadLine(NetState& net, Data* socketindex, Data* maxreadsize) {
  SocketSlot* slot = SlotOf(net, socketindex);
  if (!slot) return OutOfBounds();
  if (!slot->open) return NetStatusTable(false, "Socket Not Open");
  long maxsize = CellInteger(maxreadsize);
  // Must come before the cast to size_t, which would turn a negative size into a huge limit.
  if (maxsize < 1) return NetStatusTable(false, "Bad Message Maximum Size");
  SlotBudget(net, *slot);
  std::string line;
  const SlotRead read = ReadSlotLine(net, *slot, static_cast<std::size_t>(maxsize), &line);
  if (read != SlotRead::kLine) return NetStatusTable(false, SlotReadFailure(read));
  return DataCreateString(line);
}

}  // namespace

Data* do_netsockopen(NetState& net, Data* socketindex, Data* servername, Data* portnum, Data* maxtimestruct,
                     int dobusywait) {
  SocketSlot* found = SlotOf(net, socketindex);
  if (!found) return OutOfBounds();
  SocketSlot& slot = *found;
  StartBudget(net, BudgetSeconds(maxtimestruct));
  // Kept in the slot because net's budget is shared: each later read or write starts a new one
  // from this value.
  slot.waitmax = net.waitmax;
  // The checks for an empty port and name return before Close, so an earlier connection in the
  // slot survives them.
  if (portnum->first().empty()) return NetStatusTable(false, "Outgoing server port is empty");
  const std::string& server = servername->first();
  if (server.empty()) return NetStatusTable(false, "Outgoing server name is empty");

  // A slot opened again lets go of its earlier connection first.
  slot.Close();
  if (!slot.socket.Create()) {
    const char* text = SocketErrorText(errno);
    return text ? NetStatusTable(false, text) : DataCreateFalse();
  }
  IPv4Address address;
  LookupOutcome looked_up = LookupPolled(net, server, &address);
  if (looked_up == LookupOutcome::kTimedOut) return OpenFailed(slot, "Connect Timed Out");
  if (looked_up == LookupOutcome::kNotFound)
    return OpenFailed(slot, Fmt("Outgoing server %s not found", server.c_str()));
  // Wraps instead of refusing: 65561 becomes port 25, and -1 becomes 65535.
  int port = static_cast<int>(static_cast<unsigned long>(CellInteger(portnum)) % 65536);

  switch (ConnectPolled(net, slot.socket, address, port, dobusywait ? 1000 : 0)) {
    case ConnectOutcome::kConnected: return Connected(slot);
    case ConnectOutcome::kStartFailed: return OpenFailed(slot, "Connect Failed (1)");
    // The message is built before OpenFailed runs, so errno is read before closing the socket can
    // change it.
    case ConnectOutcome::kPollFailed: return OpenFailed(slot, Fmt("Connect Failed (2)(%d)", errno));
    case ConnectOutcome::kTimedOut: return OpenFailed(slot, "Connect Timed Out");
    case ConnectOutcome::kNotConnected: break;
  }
  return OpenFailed(slot, "Not Connected");
}

Data* do_netsockread(NetState& net, Data* socketindex, Data* maxreadsize) {
  return ReadLine(net, socketindex, maxreadsize);
}

Data* do_netsockwrite(NetState& net, Data* socketindex, Data* stuff) {
  SocketSlot* slot = SlotOf(net, socketindex);
  if (!slot) return OutOfBounds();
  if (!slot->open) return NetStatusTable(false, "Socket Not Open");
  const std::string& text = stuff->first();
  if (text.empty()) return NetStatusTable(false, "Empty Output String");
  SlotBudget(net, *slot);
  if (mywrite(net, slot->socket, text) != 0) return NetStatusTable(false, "Error Writing To Socket");
  return NetStatusTable(true, "OK");
}

// Gives TRUE for a slot that was not open as well; only a bad index is reported.
Data* do_netsockclose(NetState& net, Data* socketindex) {
  SocketSlot* slot = SlotOf(net, socketindex);
  if (!slot) return OutOfBounds();
  slot->Close();
  return DataCreateTrue();
}
