// Splitting a received reply and its results table.
#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "net/http_client.h"

std::string_view HttpReply::body() const {
  if (body_start >= bytes.size()) return {};
  return std::string_view(bytes).substr(body_start);
}

void SplitReply(HttpReply& reply) {
  const std::string& bytes = reply.bytes;
  reply.headers.clear();
  std::size_t eol = bytes.find("\r\n");
  reply.status_line = bytes.substr(0, eol);
  // Without an empty line the body begins at the reply's second byte.
  reply.body_start = 1;
  if (eol == std::string::npos) return;
  int split_lines = 0;
  for (std::size_t at = eol + 2; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return;
    if (end == at) {
      reply.body_start = end + 2;
      return;
    }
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
