// Splitting a received reply, checking that it is whole, and its results table.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "net/http_client.h"

namespace {

// The status code of an HTTP status line ("HTTP/1.0 200 OK"), or nothing for a line that is none.
std::optional<int> StatusCode(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return std::nullopt;
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return std::nullopt;
  std::string_view digits = line.substr(blank + 1, 3);
  if (line.size() > blank + 4 && line[blank + 4] != ' ') return std::nullopt;
  int code = 0;
  for (char c : digits) {
    if (!IsAsciiDigit(c)) return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return code;
}

std::string_view TrimmedField(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Calls `take` with the value of every line of the head named `name` (any case, and written
// with or without the blank the rows need) until it answers false; false then.
template <typename Take>
bool EachField(std::string_view head, std::string_view name, Take take) {
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = std::min(head.find("\r\n", at), head.size());
    std::string_view line = head.substr(at, end - at);
    at = end + 2;
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoreCase(TrimmedField(line.substr(0, colon)), name) &&
        !take(TrimmedField(line.substr(colon + 1))))
      return false;
  }
  return true;
}

// What the Content-Length lines of a head say: true with nothing when there are none; false for
// a value that is no decimal number or lines that disagree.
bool HeadContentLength(std::string_view head, std::optional<std::size_t>* length) {
  return EachField(head, "Content-Length", [length](std::string_view value) {
    std::size_t n = 0;
    auto [stop, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc() || stop != value.data() + value.size() || (*length && **length != n))
      return false;
    *length = n;
    return true;
  });
}

bool Broken(HttpReply& reply, const char* message) {
  reply.message = message;
  return false;
}

// Whether the last transfer coding a head names is chunked (the codings before it, if any,
// stay on the body as it was sent).
bool HeadSaysChunked(std::string_view head) {
  bool chunked = false;
  EachField(head, "Transfer-Encoding", [&chunked](std::string_view value) {
    std::size_t comma = value.rfind(',');
    chunked =
        EqualsIgnoreCase(TrimmedField(comma == std::string_view::npos ? value : value.substr(comma + 1)), "chunked");
    return true;
  });
  return chunked;
}

// The chunked body behind `at`, decoded in place (the data is never longer than its framing).
// A size is a claim: it is taken only as far as the bytes that arrived hold it.
bool DecodeChunks(HttpReply& reply) {
  std::string& bytes = reply.bytes;
  std::size_t read = reply.body_start;
  std::size_t write = reply.body_start;
  for (;;) {
    std::size_t eol = bytes.find("\r\n", read);
    if (eol == std::string::npos) return Broken(reply, "Reply body cut short of its chunked framing");
    std::size_t size = 0;
    std::size_t at = read;
    for (; at < eol && AsciiHexValue(bytes[at]) >= 0; ++at) {
      if (size > (bytes.size() >> 4)) return Broken(reply, "Reply body cut short of its chunked framing");
      size = size * 16 + static_cast<std::size_t>(AsciiHexValue(bytes[at]));
    }
    // Digits, then at most blanks and extensions.
    if (at == read || (at < eol && bytes[at] != ';' && bytes[at] != ' ' && bytes[at] != '\t'))
      return Broken(reply, "Bad chunked framing in reply");
    read = eol + 2;
    if (size == 0) break;
    if (size > bytes.size() - read) return Broken(reply, "Reply body cut short of its chunked framing");
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(read),
              bytes.begin() + static_cast<std::ptrdiff_t>(read + size),
              bytes.begin() + static_cast<std::ptrdiff_t>(write));
    write += size;
    read += size;
    if (bytes.size() - read < 2) return Broken(reply, "Reply body cut short of its chunked framing");
    if (bytes.compare(read, 2, "\r\n") != 0) return Broken(reply, "Bad chunked framing in reply");
    read += 2;
  }
  // The trailer lines, then the empty line that ends the reply.
  for (;;) {
    std::size_t eol = bytes.find("\r\n", read);
    if (eol == std::string::npos) return Broken(reply, "Reply body cut short of its chunked framing");
    bool last = eol == read;
    read = eol + 2;
    if (last) break;
  }
  if (read != bytes.size()) return Broken(reply, "Bad chunked framing in reply");
  bytes.resize(write);
  return true;
}

}  // namespace

std::string_view HttpReply::body() const {
  if (body_start >= bytes.size()) return {};
  return std::string_view(bytes).substr(body_start);
}

bool SplitReply(HttpReply& reply, bool head_request) {
  const std::string& bytes = reply.bytes;
  reply.headers.clear();
  if (bytes.empty()) return Broken(reply, "No reply received");
  std::size_t start = 0;
  std::size_t eol = 0;
  std::size_t head_end = 0;
  std::optional<int> code;
  // Interim heads (100 Continue and the like) come before the reply itself.
  for (;;) {
    eol = bytes.find("\r\n", start);
    reply.status = {start, (eol == std::string::npos ? bytes.size() : eol) - start};
    code = StatusCode(reply.status_line());
    if (!code) return Broken(reply, "Reply has no HTTP status line");
    // A head that never reaches its empty line was cut short.
    if (eol == std::string::npos) return Broken(reply, "Reply header incomplete");
    head_end = bytes.find("\r\n\r\n", eol);
    if (head_end == std::string::npos) return Broken(reply, "Reply header incomplete");
    if (*code >= 200 || *code < 100) break;
    start = head_end + 4;
    if (start >= bytes.size()) return Broken(reply, "No reply received");
  }
  reply.body_start = head_end + 4;
  int split_lines = 0;
  for (std::size_t at = eol + 2; at < head_end + 2;) {
    std::size_t end = bytes.find("\r\n", at);
    std::string_view line = std::string_view(bytes).substr(at, end - at);
    if (std::size_t colon = line.find(": "); colon != std::string_view::npos) {
      if (split_lines++ < kMaxHeaderRows) {
        // A line that begins with ": " keeps its row, empty.
        if (colon == 0) reply.headers.emplace_back();
        else reply.headers.emplace_back(ReplySpan{at, colon}, ReplySpan{at + colon + 2, line.size() - colon - 2});
      }
    }
    at = end + 2;
  }
  std::string_view head = std::string_view(bytes).substr(eol + 2, head_end - eol);
  // The reply to HEAD, and one whose status has no body, tell the length of a body not sent.
  bool has_body = !head_request && *code >= 200 && *code != 204 && *code != 304;
  if (has_body && HeadSaysChunked(head)) return DecodeChunks(reply);
  std::optional<std::size_t> length;
  if (!HeadContentLength(head, &length)) return Broken(reply, "Bad Content-Length in reply");
  if (length && has_body && reply.body().size() != *length)
    return Broken(reply, "Reply body length differs from its Content-Length");
  return true;
}

Data* NetResultsTable(const HttpReply& reply) {
  if (!reply.ok) {
    if (reply.message.empty()) return DataCreateFalse();
    Data* table = DataSetRowsAndCols(DataCreateText(), 2, 1);
    DataPutIndex(table, 0, 0, "FALSE");
    DataPutIndex(table, 1, 0, reply.message);
    return table;
  }
  Data* table = DataSetRowsAndCols(DataCreateText(), 3, 1 + static_cast<int>(reply.headers.size()));
  DataPutIndex(table, 0, 0, "TRUE");
  DataPutIndex(table, 1, 0, reply.status_line());
  DataPutIndex(table, 2, 0, PutIntegerIntoString(static_cast<long>(reply.body().size())));
  for (std::size_t i = 0; i < reply.headers.size(); ++i) {
    int row = static_cast<int>(i) + 1;
    DataPutIndex(table, 0, row, reply.text(reply.headers[i].first));
    DataPutIndex(table, 1, row, reply.text(reply.headers[i].second));
  }
  return table;
}
