/*
 * Sends mail over SMTP in two ways. MailSend talks through the internal socket slot and its line
 * reader, gives each recipient its own RCPT and answers with an error code; TcpSmtp opens a socket
 * of its own, takes one recipient text and can add attachments. Both check their fields first,
 * then go from the greeting through HELO, MAIL, RCPT and DATA to the message and QUIT, with
 * process_message judging the replies up to the end of the data. A transcript grows along the way
 * and becomes part of the answer. send_mail wraps TcpSmtp and leaves its outcome in two variables.
 */
#include "net/smtp_send.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "library/delimited_files.h"
#include "net/attach_encoding.h"
#include "net/mail_config.h"
#include "net/net_context.h"
#include "net/net_state.h"
#include "net/socket_builtins.h"

namespace {

// Bound for the transcript of both senders. Note leaves out an entry that would reach it, while
// the checks in TcpSmtp refuse with "message buffer overflow".
constexpr std::size_t kTranscriptMax = 2048;
constexpr std::size_t kReplyLineMax = 1024;
constexpr int kMaxReplyLines = 1000;           // lines of one multi-line reply
constexpr std::size_t kMaxReplyBytes = 65536;  // NETMAIL's whole reply
constexpr std::size_t kMaxRecipients = 100;
constexpr std::size_t kMaxBodyLine = 254;

// A macro, so that the literals below can be joined with it at compile time. A part opens with
// "--" and the boundary; kMimeHeader6 adds a second "--" behind it, which marks the end of the
// last part.
#define NETMAIL_BOUNDARY "------------52CDEB313A4244E628FB00ED"
constexpr char kMimeHeader1[] = "MIME-Version: 1.0\r\n";
constexpr char kMimeHeader2[] =
    "Content-Type: multipart/mixed; boundary=\"" NETMAIL_BOUNDARY
    "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n--" NETMAIL_BOUNDARY
    "\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
constexpr char kMimeHeader3a[] = "--" NETMAIL_BOUNDARY "\r\nContent-Type: ";
constexpr char kMimeHeader3b[] = "application/octet-stream";
constexpr char kMimeHeader3c[] = "; name=\"";
constexpr char kMimeHeader4[] =
    "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"";
constexpr char kMimeHeader5[] = "\"\r\n\r\n";
constexpr char kMimeHeader6[] = "--" NETMAIL_BOUNDARY "--\r\n\r\n";

bool HasBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string AfterAt(std::string_view address) {
  std::size_t at = address.find('@');
  return at == std::string_view::npos ? std::string() : std::string(address.substr(at + 1));
}

// The non-empty lines of a header-lines argument (lines end at CR or LF).
std::vector<std::string> HeaderArgumentLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    // Leaves out empty pieces, such as the one between CR and LF in "A: 1\r\nB: 2". An empty line
    // sent among the headers would end the message header early.
    if (end > at) lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The extra header lines of a message: the caller's, else the configured ones when asked for.
std::vector<std::string> ExtraHeaderLines(std::string_view given, const MailConfig& conf) {
  if (!given.empty()) return HeaderArgumentLines(given);
  if (!conf.addheader.empty() && (conf.addheader[0] == 'Y' || conf.addheader[0] == 'y')) return conf.headerlines;
  return {};
}

// A body's lines: each ends at CR, LF or CR LF; empty lines are kept, so a body that ends with a
// line end has one more, empty line.
std::vector<std::string_view> BodyLines(std::string_view body) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = body.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.push_back(body.substr(at));
      return lines;
    }
    lines.push_back(body.substr(at, end - at));
    // CR LF counts as one line end: "a\r\nb\r\n" gives "a", "b" and "". The lines are views, so
    // the body has to outlive them.
    at = end + (body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n' ? 2 : 1);
  }
}

// A message line as it goes out: a leading '.' doubled, CR LF behind.
void PutStuffedLine(std::string& out, std::string_view line) {
  // SMTP ends the message at a line holding only ".", so a body line "." goes out as ".." and the
  // receiver takes the first dot off again.
  if (!line.empty() && line[0] == '.') out += '.';
  out += line;
  out += "\r\n";
}

// A refusal for text that would break a protocol line; empty when all are clean.
std::string LineBreakRefusal(std::initializer_list<std::pair<std::string_view, const char*>> fields) {
  for (const auto& [text, what] : fields)
    if (HasBreak(text)) return Fmt("Bad character in %s", what);
  return "";
}

// A reply's code is its last line's: the lines before it only announce that more follow.
int ReplyCode(const std::string& reply) {
  // For "250-one\n250 two" the code comes from "250 two". Text that is no number gives 0, which no
  // state of process_message accepts.
  std::size_t last = reply.rfind('\n');
  return std::atoi(reply.substr(last == std::string::npos ? 0 : last + 1, 3).c_str());
}

Data* TwoCells(const char* flag, std::string_view below) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, flag);
  DataPutIndex(table, 0, 1, below);
  return table;
}

// ---------------------------------------------------------------- NETMAILSEND

class MailSend {
 public:
  explicit MailSend(const NetContext& cx) : cx_(cx), net_(cx.net) {}
  Data* Run(Data* fromwho, Data* towho, Data* subjectd, Data* msg, Data* maxtime, Data* locheader, Data* ctyped,
            Data* boundd);

 private:
  Data* Refuse(std::string_view message) {
    Data* table = DataSetRowsAndCols(DataCreateText(), 2, 2);
    DataPutIndex(table, 0, 0, "FALSE");
    // errcode_ is empty until something sets it: "a" for a missing local name, "b" for a failed
    // open, else the code of the reply that was not accepted.
    DataPutIndex(table, 1, 0, errcode_);
    DataPutIndex(table, 0, 1, message);
    return table;
  }

  void Note(std::string_view text) {
    // A text that does not fit is dropped whole, not cut; a shorter one after it may still be
    // added.
    if (transcript_.size() + text.size() + 8 < kTranscriptMax) transcript_ += text;
  }

  // Reads reply lines until one is not a continuation line; its class, or 2 with errmsg_ set.
  int ReadReply(int state) {
    for (int lines = 0; lines < kMaxReplyLines; ++lines) {
      std::string line;
      if (const SlotRead read = ReadSlotLine(net_, *slot_, kReplyLineMax, &line); read != SlotRead::kLine) {
        errmsg_ = SlotReadFailure(read);
        return 2;
      }
      Note("<--" + line + "--\n");
      if (line.size() < 3) {
        errmsg_ = "Bad response code.";
        return 2;
      }
      // In "250-SIZE" the fourth character announces more lines; a bare "250" has no fourth
      // character and counts as the last line.
      if (line.size() > 3 && line[3] == '-') continue;
      int code = std::atoi(line.substr(0, 3).c_str());
      int cls = process_message(state, code);
      if (cls != 0) {
        errcode_ = line.substr(0, 3);
        if (code == 550) {
          // A 550 whose text holds one of these words is told apart from other 550 replies as
          // "550unk".
          for (const char* word : {"Unknown", "unknown", "UNKNOWN", "Invalid", "invalid", "INVALID"})
            if (line.find(word) != std::string::npos) errcode_ = "550unk";
        }
        errmsg_ = "Bad response code.";
      }
      return cls;
    }
    errmsg_ = "Reply too long";
    return 2;
  }

  int WriteAndCheck(const std::string& command, int state) {
    Note("--" + command + "-->\n");
    if (mywrite(net_, slot_->socket, command) != 0) {
      errmsg_ = "Error Writing To Socket";
      return 2;
    }
    return ReadReply(state);
  }

  Data* Failed() {
    std::string tail = "ERROR:" + errmsg_;
    // Cuts the end of the transcript to make room for the error. For "Reply too long" the tail has
    // 20 characters, so at most 2048 - 20 - 20 = 2008 are kept. slot_ must be set by now, as
    // CloseSlot uses it.
    if (transcript_.size() + tail.size() + 20 > kTranscriptMax)
      transcript_.resize(tail.size() + 20 < kTranscriptMax ? kTranscriptMax - tail.size() - 20 : 0);
    transcript_ += tail;
    CloseSlot();
    return Refuse(transcript_);
  }

  void CloseSlot() { slot_->Close(); }

  const NetContext& cx_;
  NetState& net_;
  SocketSlot* slot_ = nullptr;
  std::string errcode_, errmsg_, transcript_;
};

// doing_internal is 1 while the sender holds the internal slot, and 0 on every way out.
class InternalDialogue {
 public:
  // An object rather than two assignments, because the dialogue returns from many places and a
  // flag left at 1 would make the next MailSend::Run skip StartBudget.
  explicit InternalDialogue(NetState& net) : net_(net) { net_.doing_internal = 1; }
  ~InternalDialogue() { net_.doing_internal = 0; }
  InternalDialogue(const InternalDialogue&) = delete;
  InternalDialogue& operator=(const InternalDialogue&) = delete;

 private:
  NetState& net_;
};

Data* MailSend::Run(Data* fromwho, Data* towho, Data* subjectd, Data* msg, Data* maxtime, Data* locheader, Data* ctyped,
                    Data* boundd) {
  const std::string& from_arg = fromwho->first();
  const std::string& to = towho->first();
  const std::string& subject = subjectd->first();
  const std::string& boundary = boundd->first();
  std::string ctype = ctyped->first().empty() ? "text/plain" : ctyped->first();
  if (net_.doing_internal != 1) StartBudget(net_, BudgetSeconds(maxtime));

  MailConfig conf;
  read_sendmail_conf(cx_.settings, cx_.files, &conf);
  if (to.empty()) return Refuse("Missing \"To\" field");
  std::vector<std::string> recipients;
  // The <= lets the piece behind the last comma be looked at; at then becomes size + 1 and the
  // loop ends. "a@x, ,b@y" gives "a@x" and "b@y": blanks around an address are trimmed and blank
  // pieces left out.
  for (std::size_t at = 0; at <= to.size();) {
    std::size_t comma = to.find(',', at);
    if (comma == std::string::npos) comma = to.size();
    std::string address(to.substr(at, comma - at));
    std::size_t a = address.find_first_not_of(' '), b = address.find_last_not_of(' ');
    if (a != std::string::npos) {
      if (recipients.size() == kMaxRecipients) return Refuse("Too many addresses in \"To\" field");
      recipients.push_back(address.substr(a, b - a + 1));
    }
    at = comma + 1;
  }
  if (recipients.empty()) return Refuse("Missing \"To\" field");
  std::string sender = from_arg.empty() ? conf.fromname : from_arg;
  if (sender.empty()) return Refuse("Unknown \"From\" name");
  std::string server = conf.toserver;
  if (server.empty()) {
    return Refuse(AfterAt(recipients[0]).empty() ? "Outgoing server name is empty" : "MX Server Not Availible on NT");
  }
  std::string helo = conf.locname.empty() ? AfterAt(sender) : conf.locname;
  if (helo.empty()) {
    errcode_ = "a";
    return Refuse("Local server name is empty");
  }
  // These values end up in command or header lines, where a break would start a line of its own.
  // Testing before the open means a refusal needs no connection. The extra header lines are not
  // listed, since ExtraHeaderLines splits the caller's text at its breaks.
  std::string refusal = LineBreakRefusal({{sender, "\"From\" field"},
                                          {to, "\"To\" field"},
                                          {subject, "subject"},
                                          {ctype, "content type"},
                                          {boundary, "boundary"},
                                          {helo, "server name"}});
  if (!refusal.empty()) return Refuse(refusal);

  // The internal slot, under the running budget.
  net_.doing_internal = 0;
  Data* slotname = DataCreateString("99");
  Data* servername = DataCreateString(server);
  Data* port = DataCreateString("25");
  Data* budget = DataCreateString(Fmt("%ld", net_.waitmax));
  Data* opened = do_netsockopen(net_, slotname, servername, port, budget, conf.dobusywait ? 1 : 0);
  for (Data* d : {slotname, servername, port, budget}) DataFree(d);
  if (opened->first() != "TRUE") {
    errcode_ = "b";
    std::string message = DataGetIndex(opened, 0, 1);
    DataFree(opened);
    return Refuse(message);
  }
  DataFree(opened);
  InternalDialogue internal(net_);
  // From here on failures go through Failed, which closes the slot; before this line slot_ is null
  // and only Refuse may be used.
  slot_ = &net_.slots[kInternalSlot];

  // The server speaks first, so the greeting is read before HELO goes out. Any class but 0 ends
  // the dialogue.
  if (ReadReply(5) != 0 || WriteAndCheck("HELO " + helo + "\r\n", 8) != 0) return Failed();
  if (WriteAndCheck("MAIL From:<" + sender + ">\r\n", 9) != 0) return Failed();
  // One refused recipient ends the whole message, before DATA is asked for.
  for (const std::string& r : recipients)
    if (WriteAndCheck("RCPT To:<" + r + ">\r\n", 10) != 0) return Failed();
  if (WriteAndCheck("DATA\r\n", 11) != 0) return Failed();
  Note("--WRITING MESSAGE DATA-->\n");

  std::string data;
  if (!subject.empty()) PutStuffedLine(data, "Subject: " + subject);
  // With several recipients no To line is written here, so this header does not list the
  // addresses.
  if (conf.dotoheader && recipients.size() == 1) PutStuffedLine(data, "To: " + recipients[0]);
  if (conf.dofromheader) PutStuffedLine(data, "From: " + sender);
  if (conf.dodateheader) PutStuffedLine(data, "Date: " + setdatepointer(cx_.Clock()));
  for (const std::string& line : ExtraHeaderLines(locheader->first(), conf)) PutStuffedLine(data, line);
  if (!boundary.empty()) {
    PutStuffedLine(data, "MIME-Version: 1.0");
    PutStuffedLine(data, "Content-Type: " + ctype + "; boundary=\"" + boundary + "\"");
    // The empty line ends the header. The line after it stands before the first boundary, where
    // MIME readers ignore it. The boundary lines have to be in the caller's body, as none are
    // written here.
    PutStuffedLine(data, "");
    PutStuffedLine(data, ctype == "multipart/alternative" ? "" : "This is a multi-part message in MIME format.");
  } else {
    PutStuffedLine(data, "Content-Type: " + ctype);
    PutStuffedLine(data, "");
  }
  for (std::string_view line : BodyLines(msg->first())) {
    // The test comes last, so that an empty line is still sent once. A line of 600 characters goes
    // out as 254, 254 and 92, and each piece has a leading dot doubled, as it becomes a line of
    // its own.
    do {
      PutStuffedLine(data, line.substr(0, kMaxBodyLine));
      line.remove_prefix(std::min(line.size(), kMaxBodyLine));
    } while (!line.empty());
  }
  if (mywrite(net_, slot_->socket, data) != 0) {
    errmsg_ = "Error Writing To Socket";
    return Failed();
  }
  // The line before ended in CR LF, so this "." stands alone on its line; it bypasses
  // PutStuffedLine, which would double it.
  if (WriteAndCheck(".\r\n", 12) != 0) return Failed();
  // The message is sent once the end of its data is accepted: what QUIT answers no longer matters.
  WriteAndCheck("QUIT\r\n", 6);
  CloseSlot();
  return TwoCells("TRUE", transcript_);
}

// ---------------------------------------------------------------- NETMAIL

class TcpSmtp {
 public:
  explicit TcpSmtp(const NetContext& cx) : cx_(cx), net_(cx.net) {}
  Data* Run(Data* fromwho, Data* towho, Data* subjectd, Data* msg, Data* maxtime, Data* attach, Data* locheader);

 private:
  Data* Refuse(std::string_view message) { return TwoCells("FALSE", message); }

  Data* Failed(std::string_view text) {
    if (transcript_.size() + text.size() + 1 > kTranscriptMax) return Refuse("message buffer overflow");
    return Refuse(transcript_ + std::string(text) + "\n");
  }

  // One reply: continuation lines joined by line feeds; false when a read gives no byte, a NUL
  // arrives, or the reply grows beyond its bound.
  bool ReadReply(std::string* reply) {
    reply->clear();
    std::size_t line_start = 0;
    for (;;) {
      char c;
      std::size_t got = 0;
      // Taken byte by byte, so nothing behind the reply is consumed.
      if (myread(net_, socket_, &c, 1, &got) != ReadEnd::kData || c == '\0' || reply->size() >= kMaxReplyBytes)
        return false;
      *reply += c;
      // Only CR LF ends a line; a lone line feed stays in the text. "250-a\r\n250 ok\r\n" becomes
      // "250-a\n250 ok": the first line has a '-' in its fourth place, so line_start moves to 6
      // and reading goes on.
      if (c != '\n' || reply->size() < 2 || (*reply)[reply->size() - 2] != '\r') continue;
      std::size_t length = reply->size() - 2 - line_start;
      bool continued = length > 3 && (*reply)[line_start + 3] == '-';
      reply->resize(reply->size() - 2);
      if (!continued) return true;
      *reply += '\n';
      line_start = reply->size();
    }
  }

  std::string ReadFailure(const char* plain) { return net_.timed_out ? "Timed Out." : plain; }

  const NetContext& cx_;
  NetState& net_;
  TcpSocket socket_;
  std::string transcript_;
};

Data* TcpSmtp::Run(Data* fromwho, Data* towho, Data* subjectd, Data* msg, Data* maxtime, Data* attach,
                   Data* locheader) {
  StartBudget(net_, BudgetSeconds(maxtime));
  MailConfig conf;
  read_sendmail_conf(cx_.settings, cx_.files, &conf);
  const std::string& to = towho->first();
  const std::string& subject = subjectd->first();
  if (to.empty()) return Refuse("Missing \"To\" field");
  std::string sender = fromwho->first().empty() ? conf.fromname : fromwho->first();
  if (sender.empty()) return Refuse("Unknown \"From\" name");
  std::string server = conf.toserver.empty() ? AfterAt(to) : conf.toserver;
  if (server.empty()) return Refuse("Outgoing server name is empty");
  std::string helo = conf.locname.empty() ? AfterAt(sender) : conf.locname;
  if (helo.empty()) return Refuse("Local server name is empty");
  std::string refusal =
      LineBreakRefusal({{sender, "\"From\" field"}, {to, "\"To\" field"}, {subject, "subject"}, {helo, "server name"}});
  // An empty first cell means no attachments, whatever the rows below hold. A later row with an
  // empty name is skipped on its own.
  bool attachments = attach->type == DATA_TEXT && !attach->first().empty();
  if (attachments) {
    for (int row = 0; row < attach->rows && refusal.empty(); ++row)
      refusal = LineBreakRefusal({{attach->cell(0, row), "file name"}, {attach->cell(1, row), "content type"}});
  }
  if (!refusal.empty()) return Refuse(refusal);

  if (!socket_.Create()) {
    const char* text = SocketErrorText(errno);
    return text ? Refuse(text) : DataCreateFalse();
  }
  IPv4Address address;
  LookupOutcome found = LookupPolled(net_, server, &address);
  if (found == LookupOutcome::kTimedOut) return Refuse("Connect Timed Out");
  if (found == LookupOutcome::kNotFound) return Refuse(Fmt("Outgoing server %s not found", server.c_str()));
  switch (ConnectPolled(net_, socket_, address, 25, 1000)) {
    case ConnectOutcome::kConnected: break;
    case ConnectOutcome::kStartFailed: return Refuse("Connection to mail server failed.");
    case ConnectOutcome::kPollFailed: return Refuse("Connection refused by mail server.");
    case ConnectOutcome::kTimedOut: return Refuse("Connect Timed Out");
    case ConnectOutcome::kNotConnected: return Refuse("Connection test failed");
  }
  transcript_ += "\nReading from Mail server...\n";

  std::string reply;
  if (!ReadReply(&reply)) return Failed(ReadFailure("read failed 1"));
  transcript_ += reply + "\n";
  if (process_message(5, ReplyCode(reply)) != 0) return Failed(reply);
  // The order is SMTP's own, each command with its state for process_message. The To field is used
  // whole as one recipient, not split at commas as in MailSend.
  const std::pair<std::string, int> commands[] = {
      {"HELO " + helo, 8}, {"MAIL FROM:<" + sender + ">", 9}, {"RCPT TO:<" + to + ">", 10}, {"DATA", 11}};
  for (const auto& [command, state] : commands) {
    if (transcript_.size() + reply.size() + 2 > kTranscriptMax) return Refuse("message buffer overflow");
    if (mywrite(net_, socket_, command + "\r\n") != 0) return Failed("Error Writing To Socket");
    transcript_ += command + "\n";
    if (!ReadReply(&reply)) return Failed(ReadFailure("read failed"));
    transcript_ += reply + "\n";
    // The reply is in the transcript already; a refused HELO repeats it as the error, the other
    // commands give a fixed text.
    if (process_message(state, ReplyCode(reply)) != 0)
      return Failed(state == 8 ? reply : std::string("Command Failed"));
  }

  std::string data;
  if (attachments) data += kMimeHeader1;
  if (!subject.empty()) data += "Subject: " + subject + "\r\n";
  if (conf.dotoheader) data += "To: " + to + "\r\n";
  if (conf.dofromheader) data += "From: " + sender + "\r\n";
  if (conf.dodateheader) data += "Date: " + setdatepointer(cx_.Clock()) + "\r\n";
  for (const std::string& line : ExtraHeaderLines(locheader->first(), conf)) data += line + "\r\n";
  data += attachments ? kMimeHeader2 : "\r\n";
  transcript_ += "...SENDING MESSAGE TEXT...\n";
  std::vector<std::string_view> lines = BodyLines(msg->first());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '.') data += '.';
    data += lines[i];
    if (i + 1 < lines.size()) data += "\r\n";
  }
  data += "\r\n\r\n";
  for (int row = 0; attachments && row < attach->rows; ++row) {
    const std::string& file = attach->cell(0, row);
    if (file.empty()) continue;
    // The message is still being built in memory, so a file that cannot be encoded stops it before
    // any of the message text is sent.
    std::optional<std::string> encoded = EncodeAttach(cx_.settings, cx_.files, cx_.errors, file, true);
    if (!encoded) return Failed(cx_.errors.errmsg);
    // A table of one column has no type; that and an empty cell fall back to
    // application/octet-stream.
    const std::string& type = attach->cols >= 2 ? attach->cell(1, row) : Data::empty_cell();
    std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    data += kMimeHeader3a;
    data += type.empty() ? kMimeHeader3b : type;
    data += kMimeHeader3c + base + kMimeHeader4 + base + kMimeHeader5;
    for (char c : *encoded) {
      if (c == '\n') data += '\r';
      data += c;
    }
  }
  if (attachments) data += kMimeHeader6;
  data += "\r\n.\r\n";
  if (mywrite(net_, socket_, data) != 0) return Failed("Error Writing To Socket");
  transcript_ += "Sending empty line with . to close off DATA\n";
  if (!ReadReply(&reply)) return Failed(ReadFailure("read failed"));
  if (process_message(12, ReplyCode(reply)) != 0) return Failed("Command Failed");
  // Sent: what QUIT answers no longer matters.
  if (transcript_.size() + reply.size() + 1 < kTranscriptMax) transcript_ += reply + "\n";
  // A failed write or read here only leaves the reply out of the transcript; the answer stays
  // TRUE.
  if (mywrite(net_, socket_, "QUIT\r\n") == 0 && ReadReply(&reply) &&
      transcript_.size() + reply.size() + 1 < kTranscriptMax)
    transcript_ += reply + "\n";
  return TwoCells("TRUE", transcript_);
}

}  // namespace

// Judges a reply code by the step it answers: 5 the greeting, 6 QUIT, 8 HELO, 9 MAIL, 10 RCPT, 11
// DATA, 12 the end of the data. 0 means accepted, and before QUIT the senders stop on anything
// else. For a recipient 251 gives 0, 503 gives 1, 550 gives 2, and a code not listed, such as 0,
// gives 4.
int process_message(int state, int imcode) {
  auto in = [imcode](std::initializer_list<int> codes) {
    for (int c : codes)
      if (c == imcode) return true;
    return false;
  };
  switch (state) {
    case 5: return imcode == 220 ? 0 : imcode == 421 ? 2 : 4;
    case 6: return imcode == 221 ? 0 : imcode == 500 ? 1 : 4;
    case 7: return in({211, 214}) ? 0 : in({421, 500, 501, 502, 504}) ? 1 : 4;
    case 8: return imcode == 250 ? 0 : in({421, 500, 501, 504}) ? 1 : 4;
    case 9: return imcode == 250 ? 0 : in({421, 500, 501}) ? 1 : in({451, 452, 552}) ? 2 : 4;
    case 10: return in({250, 251}) ? 0 : in({421, 500, 501, 503}) ? 1 : in({450, 451, 452, 550, 551, 552, 553}) ? 2 : 4;
    case 11: return imcode == 354 ? 0 : in({421, 500, 501, 503}) ? 1 : in({451, 554}) ? 2 : 4;
    case 12: return imcode == 250 ? 0 : in({451, 452, 552, 554}) ? 2 : 4;
    default: return 4;
  }
}

Data* do_netmailsend(const NetContext& cx, Data* fromwhostruct, Data* towhostruct, Data* subjectstruct, Data* msgstruct,
                     Data* maxtimestruct, Data* locheaderstruct, Data* ctypestruct, Data* boundstruct) {
  return MailSend(cx).Run(fromwhostruct, towhostruct, subjectstruct, msgstruct, maxtimestruct, locheaderstruct,
                          ctypestruct, boundstruct);
}

Data* do_tcpsmtp(const NetContext& cx, Data* fromwhostruct, Data* towhostruct, Data* subjectstruct, Data* msgstruct,
                 Data* maxtimestruct, Data* attachstruct, Data* locheaderstruct) {
  return TcpSmtp(cx).Run(fromwhostruct, towhostruct, subjectstruct, msgstruct, maxtimestruct, attachstruct,
                         locheaderstruct);
}

void send_mail(const NetContext& cx, Data* messageString, Data* filebody, Data* toString, Data* subjectString) {
  Data* body = filebody;
  if (body) {
    // filebody is freed here on both ways out, so the caller must not use it afterwards;
    // messageString is not freed.
    if (DataIsError(body)) {
      DataFree(body);
      Data* text = DataCreateString("File Not Found. Mail Not Sent.");
      PutData(cx.vars, "karvis.errormessage", text);
      DataFreeIfNecessary(text);
      Data* flag = DataCreateError();
      PutData(cx.vars, "ismail", flag);
      DataFreeIfNecessary(flag);
      return;
    }
  }
  // An empty sender selects the configured name. The empty `none` serves as both the attachment
  // table and the extra header lines, so the mail has no attachments.
  Data* from = DataCreateText();
  Data* maxtime = DataCreateString("500");
  Data* none = DataCreateText();
  Data* table = do_tcpsmtp(cx, from, toString, subjectString, body ? body : messageString, maxtime, none, none);
  for (Data* d : {from, maxtime, none}) DataFree(d);
  if (body) DataFree(body);
  // Read before the table is released. karvis.errormessage receives the whole table, after a
  // success too.
  bool sent = EqualsIgnoreCase(table->first(), "TRUE");
  PutData(cx.vars, "karvis.errormessage", table);
  DataFreeIfNecessary(table);
  Data* flag = sent ? DataCreateTrue() : DataCreateError();
  PutData(cx.vars, "ismail", flag);
  DataFreeIfNecessary(flag);
}

Data* send_mail_attach(Data*, Data*, Data*, Data*) { return DataCreateError(); }
