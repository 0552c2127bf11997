#include "net/http_client.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "net/net_context.h"
#include "net/net_state.h"
#include "net/socket_builtins.h"
#include "net/web_url.h"
#include "platform/files.h"
#include "platform/tcp_socket.h"

namespace {

constexpr std::size_t kMaxGetData = 256;
constexpr std::size_t kMaxHeaderText = 8192;
constexpr std::size_t kPostPiece = 512;
constexpr std::size_t kReadPiece = 80;
constexpr int kMaxReconnects = 5;

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// GET data as the query of the request line: blanks, control and high bytes %-escaped, the
// query's own characters (= & % + ...) as the caller wrote them.
std::string QueryText(std::string_view data) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size());
  for (unsigned char c : data) {
    if (c <= ' ' || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The extra header lines: each run of CR and LF becomes one CR LF, and the text ends in one.
// Breaks in front are dropped: they would end the header early.
std::string HeaderLines(std::string_view text) {
  std::string out;
  std::size_t at = text.find_first_not_of("\r\n");
  while (at != std::string_view::npos) {
    std::size_t end = text.find_first_of("\r\n", at);
    out.append(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    out += "\r\n";
    at = end == std::string_view::npos ? end : text.find_first_not_of("\r\n", end);
  }
  return out;
}

// One client run: the connection and the budget it counts against.
class Exchange {
 public:
  Exchange(NetState& net, const HttpRequest& request, HttpReply& reply) : net_(net), request_(request), reply_(reply) {}

  void Run() {
    if (!Prepare() || !Connect() || !Send() || !Receive()) return;
    reply_.ok = SplitReply(reply_, method_ == "HEAD");
  }

 private:
  bool Fail(std::string message) {
    reply_.ok = false;
    reply_.message = std::move(message);
    socket_.Close();
    return false;
  }

  bool Prepare() {
    method_ = GetUpperString(request_.method);
    if (method_.empty()) return Fail("Missing Method");
    if (method_ != "GET" && method_ != "POST" && method_ != "HEAD") return Fail("Unknown Method Type");
    if (request_.url.empty()) return Fail("Missing Page Name");
    // The reply is held whole, and its body once more where the caller takes it.
    if (request_.maxsize >= 1 && (static_cast<std::size_t>(request_.maxsize) + kReadPiece > AllocationBound() ||
                                  !RunCanHold(2 * static_cast<std::size_t>(request_.maxsize))))
      return Fail(Fmt("Maximum size %ld is more than the page run can hold", request_.maxsize));
    StartBudget(net_, request_.maxtime < 1 ? kDefaultWaitSeconds : request_.maxtime);
    if (std::string message = ParseWebUrl(request_.url, &url_); !message.empty()) return Fail(message);
    // Nothing that would break the request's lines goes out.
    if (HasLineBreak(url_.path)) return Fail("Bad character in file name");
    if (method_ == "GET" && !request_.data.empty()) {
      if (request_.data.size() > kMaxGetData) return Fail("GET does not work for > 256 chars");
      if (HasLineBreak(request_.data)) return Fail("Bad character in GET data");
    }
    return true;
  }

  bool Connect() {
    IPv4Address address;
    bool known = isanIP(url_.host, &address) == 1;
    for (int reconnects = 0;; ++reconnects) {
      if (!socket_.Create()) {
        const char* text = SocketErrorText(errno);
        return Fail(text ? text : "");
      }
      if (!known) {
        LookupOutcome found = LookupPolled(net_, url_.host, &address);
        if (found == LookupOutcome::kTimedOut) return Fail("Connect Timed Out");
        if (found == LookupOutcome::kNotFound) return Fail(Fmt("Host name %s not found", url_.host.c_str()));
      }
      known = true;
      IoResult r = socket_.StartConnect(address, url_.port);
      if (r == IoResult::kDone) return true;
      if (r == IoResult::kFailed) return Fail("Connect failed 1");
      std::optional<bool> done = AwaitConnect(reconnects);
      if (done) return *done;
      socket_.Close();  // and again, with a fresh short phase
    }
  }

  // The pending connect: true connected, false failed, nothing when it is time to reconnect.
  std::optional<bool> AwaitConnect(int reconnects) {
    for (;;) {
      int slice = WaitSlice(net_);
      if (slice == 0) return Fail("Connect Timed Out");
      if (request_.reconnect && reconnects < kMaxReconnects && BudgetElapsedSeconds(net_) >= 6 * reconnects + 3)
        return std::nullopt;
      IoResult r = socket_.WaitConnected(slice);
      if (r == IoResult::kDone) break;
      if (r == IoResult::kFailed) return Fail("Connect failed 2");
    }
    if (!socket_.IsConnected()) return Fail("Not Connected 4");
    return true;
  }

  // The request goes out in one send, so that no piece waits for the acknowledgement of the one
  // before; a failure is reported with the message of the piece it happened in.
  bool Send() {
    const std::string& data = request_.data;
    const std::string& headers = request_.headers;
    std::string out;
    std::vector<std::pair<std::size_t, std::string>> pieces;  // end offset and message
    auto piece = [&](std::string_view text, std::string message) {
      out += text;
      pieces.emplace_back(out.size(), std::move(message));
    };
    piece(method_ + " ", "Error writing to socket");
    piece(url_.path, "Error writing to socket");
    if (method_ == "GET" && !data.empty()) piece("?" + QueryText(data), "Error writing to socket");
    piece(" HTTP/1.0\r\n", "Error writing to socket");
    piece("HOST: ", "Error(1) writing header lines to socket");
    piece(url_.host, "Error(2) writing header lines to socket");
    piece("\r\n", "Error(3) writing header lines to socket");
    // A longer header text is not sent.
    if (!headers.empty() && headers.size() < kMaxHeaderText)
      piece(HeaderLines(headers), "Error writing header lines to socket");
    if (method_ == "POST") {
      if (headers.find("Content-Type: ") == std::string::npos)
        piece("Content-Type: text/html\r\n", "Error writing to socket");
      piece(Fmt("Content-Length: %zu\r\n", data.size()), "Error writing to socket");
    }
    piece("\r\n", "Error (1.1) writing to socket");
    std::size_t head = out.size();
    if (method_ == "POST") out += data;
    std::size_t sent = 0;
    if (mywrite(net_, socket_, out, &sent) == 0) return true;
    for (const auto& [end, message] : pieces) {
      if (sent < end) return Fail(message);
    }
    // In the body, which counts in pieces of 512 bytes.
    std::size_t in_body = sent - head;
    std::size_t piece_end = (in_body / kPostPiece + 1) * kPostPiece;
    if (piece_end >= data.size()) return Fail("Error (1.2) writing to socket");
    return Fail(Fmt("Error (1.3) writing to socket (%zu bytes)", piece_end));
  }

  bool Receive() {
    std::size_t limit = static_cast<std::size_t>(request_.maxsize >= 1 ? request_.maxsize : kMaxReplyBytes);
    std::string& bytes = reply_.bytes;
    std::vector<char> piece(kReadPiece);
    for (;;) {
      std::size_t got = 0;
      ReadEnd end = myread(net_, socket_, piece.data(), piece.size(), &got);
      if (end == ReadEnd::kClosed) break;
      if (end == ReadEnd::kTimedOut) return Fail("Page timed out.");
      // A connection cut off mid-answer leaves no answer one could tell from a whole one.
      if (end == ReadEnd::kFailed) return Fail("Error reading from socket");
      // Grows geometrically, but never past what the limit lets the reply reach: the string's
      // own growth would double past it, so a larger buffer of the size wanted takes its place.
      if (bytes.size() + got > bytes.capacity()) {
        std::size_t wanted = std::min(std::max(2 * bytes.capacity(), bytes.size() + got), limit + kReadPiece);
        // What arrives counts against what the run has left: the larger buffer, and once the
        // smaller one is gone the copy of the body its caller takes.
        if (!RunCanHold(2 * wanted - bytes.capacity()))
          return Fail(Fmt("Reply larger than the page run can hold (%s)", url_.path.c_str()));
        std::string grown;
        grown.reserve(wanted);
        grown.append(bytes);
        bytes.swap(grown);
      }
      bytes.append(piece.data(), got);
      if (bytes.size() > limit) return Fail(Fmt("Page size > Maximum Specified (%s)", url_.path.c_str()));
    }
    socket_.Close();
    if (request_.text_only) {
      for (char& c : bytes) {
        if (c == '\0' || static_cast<unsigned char>(c) >= 128) c = ' ';
      }
    }
    return true;
  }

  NetState& net_;
  const HttpRequest& request_;
  HttpReply& reply_;
  std::string method_;
  WebUrl url_;
  TcpSocket socket_;
};

HttpRequest RequestOf(Data* instruct, Data* maxsize, Data* maxtime, Data* mymethod, Data* putdata, Data* headerlines) {
  HttpRequest request;
  request.url = instruct->first();
  request.method = mymethod->first();
  request.data = putdata->first();
  request.headers = headerlines->first();
  request.maxsize = CellInteger(maxsize);
  request.maxtime = CellInteger(maxtime);
  return request;
}

// The body written to the script's output file; the table that the call answers.
Data* WriteBodyFile(const Settings& settings, Files& files, const std::string& scriptname, const HttpReply& reply) {
  std::string path = constructfilename(settings, files, scriptname, kKudWrite);
  auto failed = [](const char* message) {
    Data* table = DataSetRowsAndCols(DataCreateText(), 2, 1);
    DataPutIndex(table, 0, 0, "FALSE");
    DataPutIndex(table, 1, 0, message);
    return table;
  };
  if (path.empty()) return failed("Error opening output file.");
  if (!WriteFileReplacing(path, reply.body())) {
    std::size_t slash = path.rfind('/');
    bool folder_there = slash == std::string::npos || IsDirectory(slash == 0 ? "/" : path.substr(0, slash));
    return failed(folder_there ? "Error writing output file." : "Error opening output file.");
  }
  return NetResultsTable(reply);
}

}  // namespace

HttpReply HttpFetch(NetState& net, const HttpRequest& request) {
  HttpReply reply;
  Exchange(net, request, reply).Run();
  return reply;
}

Data* do_netweb(const NetContext& cx, Data* instruct, Data* maxsize, Data* maxtime, Data* mymethod, Data* putdata,
                Data* headerlines, Data* outfilename, int tagcall) {
  HttpRequest request = RequestOf(instruct, maxsize, maxtime, mymethod, putdata, headerlines);
  if (tagcall == 0) {
    NetWebMemberCall(cx.vars, cx.net, std::move(request));
    return DataCreateText();
  }
  const std::string& outfile = outfilename->first();
  request.text_only = outfile.empty();
  HttpReply reply = HttpFetch(cx.net, request);
  if (!outfile.empty()) {
    if (!reply.ok) return NetResultsTable(reply);
    return WriteBodyFile(cx.settings, cx.files, outfile, reply);
  }
  Data* table = NetResultsTable(reply);
  PutData(cx.vars, "netresults", table);
  DataFreeIfNecessary(table);
  if (!reply.ok) return DataCreateText();
  return DataCreateString(reply.body());
}

HttpReply NetWebMemberCall(Variables& vars, NetState& net, HttpRequest request) {
  request.reconnect = true;
  HttpReply reply = HttpFetch(net, request);
  Data* table = NetResultsTable(reply);
  PutData(vars, "TAGRESULTS", table);
  DataFreeIfNecessary(table);
  return reply;
}
