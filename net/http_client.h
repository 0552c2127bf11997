// The HTTP/1.0 client: one connection, one GET, POST or HEAD request, the reply read until the
// server closes, split into status line, header lines and body. NETWEB of scripts, and the
// transport of the member-host calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/net_context.h"

struct Variables;
struct Data;
struct NetState;

// Replies are never kept beyond this size when the caller sets no smaller limit.
constexpr long kMaxReplyBytes = 10000000;
// Header lines beyond this many are dropped.
constexpr int kMaxHeaderRows = 99;

struct HttpRequest {
  std::string url;         // [scheme "://"] host [":" port] [path]; the scheme, when given, is http
  std::string method;      // GET, POST or HEAD, any case
  std::string data;        // GET: the query behind "?"; POST: the body; HEAD: not sent
  std::string headers;     // extra header lines separated by CR and/or LF
  long maxsize = 0;        // the largest reply in bytes (status line and headers included); below 1:
                           // kMaxReplyBytes; more than the run can hold is refused
  long maxtime = 0;        // seconds for the whole call; below 1: 32000
  bool reconnect = false;  // the member-host calls connect again while a connect hangs
  bool text_only = false;  // every NUL and high byte of the reply becomes a blank (a page's text)
};

// A piece of the reply's bytes, by place: a line of a head of any length is held once.
struct ReplySpan {
  std::size_t at = 0;
  std::size_t size = 0;
};

struct HttpReply {
  bool ok = false;
  std::string message;                                   // why it failed (empty for a socket error that has no text)
  ReplySpan status;                                      // the final status line (interim 1xx heads are passed over)
  std::vector<std::pair<ReplySpan, ReplySpan>> headers;  // name and value, at most kMaxHeaderRows
  std::string bytes;                                     // the reply as received, a chunked body decoded in place
  std::size_t body_start = 0;                            // where the body begins in bytes
  std::string_view text(ReplySpan span) const { return std::string_view(bytes).substr(span.at, span.size); }
  std::string_view status_line() const { return text(status); }
  std::string_view body() const;
};

// Fetches the URL. Never fails the run: a failure is ok == false with its message.
HttpReply HttpFetch(NetState& net, const HttpRequest& request);

// The results table: "TRUE", the status line and the body length over one row per header line
// (name, value); on failure "FALSE" beside the message.
Data* NetResultsTable(const HttpReply& reply);

// The reply split as the client splits what it reads: status line, header rows, body start;
// interim 1xx heads are passed over, and a chunked body is decoded in place. False, with the
// message, for a reply that is not whole: nothing, no HTTP status line, a header that never
// ends, a body whose length differs from its Content-Length, or chunks cut short or framed
// wrongly (the reply to HEAD and one whose status carries no body have no body to frame).
bool SplitReply(HttpReply& reply, bool head_request);

// NETWEB: with tagcall 1 (a page's call) the results go into the variable netresults and the
// body comes back as one cell (NUL and high bytes of the reply made blanks); with an output file name
// the body is written to that file unchanged and the results table comes back. With tagcall 0
// the table goes into TAGRESULTS and an empty cell comes back (NetWebMemberCall is the
// member-host form).
Data* do_netweb(const NetContext& cx, Data* instruct, Data* maxsize, Data* maxtime, Data* mymethod, Data* putdata,
                Data* headerlines, Data* outfilename, int tagcall);

// The member-host transport: the request with reconnects; TAGRESULTS gets the results table
// (on failure "FALSE" and the message). The reply, its body inside, comes back.
HttpReply NetWebMemberCall(Variables& vars, NetState& net, HttpRequest request);
