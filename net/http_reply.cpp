// Splitting a received reply, checking that it is whole, and its results table.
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

// What the Content-Length lines of a head say (they may be written without the blank the rows
// need): true with nothing when there are none; false for a value that is no decimal number or
// lines that disagree.
bool HeadContentLength(std::string_view head, std::optional<std::size_t>* length) {
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = std::min(head.find("\r\n", at), head.size());
    std::string_view line = head.substr(at, end - at);
    at = end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoreCase(TrimmedField(line.substr(0, colon)), "Content-Length"))
      continue;
    std::string_view value = TrimmedField(line.substr(colon + 1));
    std::size_t n = 0;
    auto [stop, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc() || stop != value.data() + value.size() || (*length && **length != n))
      return false;
    *length = n;
  }
  return true;
}

bool Broken(HttpReply& reply, const char* message) {
  reply.message = message;
  return false;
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
  std::size_t eol = bytes.find("\r\n");
  reply.status_line = bytes.substr(0, eol);
  std::optional<int> code = StatusCode(reply.status_line);
  if (!code) return Broken(reply, "Reply has no HTTP status line");
  // A head that never reaches its empty line was cut short.
  if (eol == std::string::npos) return Broken(reply, "Reply header incomplete");
  std::size_t head_end = bytes.find("\r\n\r\n", eol);
  if (head_end == std::string::npos) return Broken(reply, "Reply header incomplete");
  reply.body_start = head_end + 4;
  int split_lines = 0;
  for (std::size_t at = eol + 2; at < head_end + 2;) {
    std::size_t end = bytes.find("\r\n", at);
    std::string_view line = std::string_view(bytes).substr(at, end - at);
    if (std::size_t colon = line.find(": "); colon != std::string_view::npos) {
      if (split_lines++ < kMaxHeaderRows) {
        // A line that begins with ": " keeps its row, empty.
        if (colon == 0) reply.headers.emplace_back();
        else reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
      }
    }
    at = end + 2;
  }
  std::optional<std::size_t> length;
  if (!HeadContentLength(std::string_view(bytes).substr(eol + 2, head_end - eol), &length))
    return Broken(reply, "Bad Content-Length in reply");
  // The reply to HEAD, and one whose status has no body, tell the length of a body not sent.
  bool has_body = !head_request && *code >= 200 && *code != 204 && *code != 304;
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
  DataPutIndex(table, 1, 0, reply.status_line);
  DataPutIndex(table, 2, 0, PutIntegerIntoString(static_cast<long>(reply.body().size())));
  for (std::size_t i = 0; i < reply.headers.size(); ++i) {
    int row = static_cast<int>(i) + 1;
    DataPutIndex(table, 0, row, reply.headers[i].first);
    DataPutIndex(table, 1, row, reply.headers[i].second);
  }
  return table;
}
