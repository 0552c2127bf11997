// The socket built-ins of scripts (NETSOCKOPEN, NETSOCKREAD, NETSOCKWRITE, NETSOCKCLOSE) and the
// name look-up (IPLOOKUP). Slots 0 to 9 are the scripts'; "99" names the mail sender's slot.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/tcp_socket.h"

struct Data;
struct NetState;
struct SocketSlot;

// The slot a script names: 0 to 9, or 99 for the mail sender's; nullptr for any other.
SocketSlot* SlotOf(NetState& net, const Data* socketindex);
// How a line read from a slot ended: a line, or why there is none (kTooLong: maxsize bytes
// without a line end).
enum class SlotRead { kLine, kTimedOut, kFailed, kTooLong };
// One line from an open slot under the running budget, without its CR LF (a NUL ends it too).
SlotRead ReadSlotLine(NetState& net, SocketSlot& slot, std::size_t maxsize, std::string* line);
// The message of a read that gave no line: "Timed Out", "Read Failed" or "Message Too Long".
std::string_view SlotReadFailure(SlotRead read);

// The status table of the socket and mail built-ins: "TRUE" or "FALSE" over the message.
Data* NetStatusTable(bool ok, std::string_view message);

// 1 for a dotted quad (digits and exactly three dots, each value below 256; "1.2.3." reads as
// 1.2.3.0), its bytes then in *address; else 0.
int isanIP(std::string_view domainname, IPv4Address* address);

Data* do_iplookup(Data* servername);
// dobusywait 1 polls a pending connect every millisecond for its first second.
Data* do_netsockopen(NetState& net, Data* socketindex, Data* servername, Data* portnum, Data* maxtimestruct,
                     int dobusywait);
Data* do_netsockread(NetState& net, Data* socketindex, Data* maxreadsize);
Data* do_netsockwrite(NetState& net, Data* socketindex, Data* stuff);
Data* do_netsockclose(NetState& net, Data* socketindex);
