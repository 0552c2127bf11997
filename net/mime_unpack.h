// NETMAILUNPACK: a stored message file taken apart. The header values go into row 0, each part
// of a multipart body (base64 and quoted-printable decoded) into its own file beside the message,
// named after the message file ("msg.txt" gives "msg-1.txt", "msg-2.txt", ...), one row a part.
#pragma once

#include <string>
#include <string_view>

struct Data;
struct Settings;

// Standard base64 (A-Z a-z 0-9 '+' '/', pad '='); other bytes are skipped. A last group that is
// short gives the bytes it holds (two characters one byte, three two).
std::string DecodeStandardBase64(std::string_view text);
// Quoted-printable: soft breaks dropped, CR LF as a line feed, "=XX" as its byte; an '=' that
// starts no escape is kept as it is.
std::string DecodeQuotedPrintable(std::string_view text);

// Row 0: TRUE, file size, From, Subject, Date, To (column 7 "none" for a message without parts);
// rows 1 to n: part file name, content type, disposition, content id. Or FALSE over the reason.
Data* do_netmailparse(const Settings& settings, Data* mailfile, Data* mailboxdir);
