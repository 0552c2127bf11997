#include "net/socket_builtins.h"

#include <cerrno>
#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "net/net_state.h"

Data* NetStatusTable(bool ok, std::string_view message) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, ok ? "TRUE" : "FALSE", "NetStatusTable");
  DataPutIndex(table, 0, 1, message, "NetStatusTable");
  return table;
}

int isanIP(std::string_view domainname, IPv4Address* address) {
  if (domainname.empty() || !IsAsciiDigit(domainname[0])) return 0;
  IPv4Address bytes{};
  int dots = 0;
  long value = 0;
  for (std::size_t i = 0; i < domainname.size(); ++i) {
    char c = domainname[i];
    if (IsAsciiDigit(c)) {
      value = value * 10 + (c - '0');
      if (value > 255) return 0;
      continue;
    }
    if (c != '.' || dots == 3) return 0;
    bytes[dots++] = static_cast<unsigned char>(value);
    value = 0;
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
  return DataCreateString(Fmt("%u.%u.%u.%u", address[0], address[1], address[2], address[3]), "do_iplookup");
}

namespace {

// The slot a script names: 0 to 9, or 99 for the mail sender's; nullptr for any other.
SocketSlot* SlotOf(const Data* socketindex) {
  long index = CellInteger(socketindex);
  if (index == 99) return &Net().slots[kInternalSlot];
  if (index < 0 || index > 9) return nullptr;
  return &Net().slots[static_cast<std::size_t>(index)];
}

Data* OutOfBounds() { return NetStatusTable(false, "Socket Index Out of Bounds"); }

// A failed open: the slot's socket is closed and the table says why.
Data* OpenFailed(SocketSlot& slot, std::string_view message) {
  slot.socket.Close();
  return NetStatusTable(false, message);
}

Data* Connected(SocketSlot& slot) {
  slot.open = true;
  return NetStatusTable(true, "OK");
}

// The budget of a read or write on the slot, unless the mail sender runs its own.
void SlotBudget(const SocketSlot& slot) {
  if (Net().doing_internal != 1) StartBudget(slot.waitmax);
}

Data* ReadLine(Data* socketindex, Data* maxreadsize, std::size_t (*reader)(TcpSocket&, char*, std::size_t)) {
  SocketSlot* slot = SlotOf(socketindex);
  if (!slot) return OutOfBounds();
  if (!slot->open) return NetStatusTable(false, "Socket Not Open");
  long maxsize = CellInteger(maxreadsize);
  if (maxsize < 1) return NetStatusTable(false, "Bad Message Maximum Size");
  SlotBudget(*slot);
  // One byte per receive, so that nothing behind the line end is taken from the connection.
  std::string line;
  for (;;) {
    char c;
    if (reader(slot->socket, &c, 1) != 1)
      return NetStatusTable(false, Net().waitseconds > Net().waitmax ? "Timed Out" : "Read Failed");
    if (c == '\0') break;
    if (c == '\n' && !line.empty() && line.back() == '\r') {
      line.pop_back();
      break;
    }
    line += c;
    if (line.size() == static_cast<std::size_t>(maxsize)) return NetStatusTable(false, "Message Too Long");
  }
  return DataCreateString(line, "do_netsockread");
}

}  // namespace

Data* do_netsockopen(Data* socketindex, Data* servername, Data* portnum, Data* maxtimestruct, int dobusywait) {
  SocketSlot* found = SlotOf(socketindex);
  if (!found) return OutOfBounds();
  SocketSlot& slot = *found;
  StartBudget(BudgetSeconds(maxtimestruct));
  slot.waitmax = Net().waitmax;
  if (portnum->first().empty()) return NetStatusTable(false, "Outgoing server port is empty");
  const std::string& server = servername->first();
  if (server.empty()) return NetStatusTable(false, "Outgoing server name is empty");

  // A slot opened again lets go of its earlier connection first.
  slot.open = false;
  if (!slot.socket.Create()) {
    const char* text = SocketErrorText(errno);
    return text ? NetStatusTable(false, text) : DataCreateFalse();
  }
  IPv4Address address;
  if (!LookupIPv4(server, &address)) return OpenFailed(slot, Fmt("Outgoing server %s not found", server.c_str()));
  int port = static_cast<int>(static_cast<unsigned long>(CellInteger(portnum)) % 65536);

  IoResult r = slot.socket.StartConnect(address, port);
  if (r == IoResult::kDone) return Connected(slot);
  if (r == IoResult::kFailed) return OpenFailed(slot, "Connect Failed (1)");
  int fast_polls = dobusywait ? 1000 : 0;
  for (;;) {
    int timeout_ms = 1;
    if (fast_polls > 0) {
      --fast_polls;
    } else {
      if (++Net().waitseconds > Net().waitmax) return OpenFailed(slot, "Connect Timed Out");
      timeout_ms = 1000;
    }
    r = slot.socket.WaitConnected(timeout_ms);
    if (r == IoResult::kDone) break;
    if (r == IoResult::kFailed) return OpenFailed(slot, Fmt("Connect Failed (2)(%d)", errno));
  }
  if (!slot.socket.IsConnected()) return OpenFailed(slot, "Not Connected");
  return Connected(slot);
}

Data* do_netsockread(Data* socketindex, Data* maxreadsize) { return ReadLine(socketindex, maxreadsize, myread); }

Data* do_oldnetsockread(Data* socketindex, Data* maxreadsize) { return ReadLine(socketindex, maxreadsize, myoldread); }

Data* do_netsockwrite(Data* socketindex, Data* stuff) {
  SocketSlot* slot = SlotOf(socketindex);
  if (!slot) return OutOfBounds();
  if (!slot->open) return NetStatusTable(false, "Socket Not Open");
  const std::string& text = stuff->first();
  if (text.empty()) return NetStatusTable(false, "Empty Output String");
  SlotBudget(*slot);
  if (mywrite(slot->socket, text) != 0) return NetStatusTable(false, "Error Writing To Socket");
  return NetStatusTable(true, "OK");
}

Data* do_netsockclose(Data* socketindex) {
  SocketSlot* slot = SlotOf(socketindex);
  if (!slot) return OutOfBounds();
  slot->socket.Close();
  slot->open = false;
  return DataCreateTrue();
}
