#include <gtest/gtest.h>

#include <string>

#include "core/data.h"
#include "net/http_client.h"

namespace {

HttpReply Split(std::string bytes) {
  HttpReply reply;
  reply.ok = true;
  reply.bytes = std::move(bytes);
  SplitReply(reply);
  return reply;
}

TEST(HttpReply, StatusHeadersAndBody) {
  HttpReply reply =
      Split("HTTP/1.0 200 OK\r\nServer: x: y\r\nNoBlank:z\r\n: anonymous\r\nEmpty: \r\n\r\nbody\r\n\r\nmore");
  EXPECT_EQ(reply.status_line, "HTTP/1.0 200 OK");
  ASSERT_EQ(reply.headers.size(), 3u);  // the line without ": " gives no row
  EXPECT_EQ(reply.headers[0], std::make_pair(std::string("Server"), std::string("x: y")));
  EXPECT_EQ(reply.headers[1], std::make_pair(std::string(), std::string()));
  EXPECT_EQ(reply.headers[2], std::make_pair(std::string("Empty"), std::string()));
  EXPECT_EQ(reply.body(), "body\r\n\r\nmore");

  Data* table = NetResultsTable(reply);
  EXPECT_EQ(table->cols, 3);
  EXPECT_EQ(table->rows, 4);
  EXPECT_EQ(DataGetIndex(table, 0, 0), "TRUE");
  EXPECT_EQ(DataGetIndex(table, 1, 0), "HTTP/1.0 200 OK");
  EXPECT_EQ(DataGetIndex(table, 2, 0), "12");
  EXPECT_EQ(DataGetIndex(table, 1, 1), "x: y");
  DataFree(table);
}

TEST(HttpReply, OddReplies) {
  struct Case {
    std::string bytes;
    std::string status;
    std::size_t headers;
    std::string body;
  } cases[] = {
      {"HTTP/1.0 204 No Content\r\nA: 1\r\n\r\n", "HTTP/1.0 204 No Content", 1, ""},
      // Without an empty line the body is the reply from its second byte.
      {"HTTP/1.0 200 OK\r\nA: 1\r\nB: 2", "HTTP/1.0 200 OK", 1, "TTP/1.0 200 OK\r\nA: 1\r\nB: 2"},
      {"no line end", "no line end", 0, "o line end"},
      {"", "", 0, ""},
  };
  for (const Case& c : cases) {
    HttpReply reply = Split(c.bytes);
    EXPECT_EQ(reply.status_line, c.status) << c.bytes;
    EXPECT_EQ(reply.headers.size(), c.headers) << c.bytes;
    EXPECT_EQ(reply.body(), c.body) << c.bytes;
  }
}

TEST(HttpReply, AHundredAndFiftyHeaderLinesGiveNinetyNineRows) {
  std::string bytes = "HTTP/1.0 200 OK\r\n";
  for (int i = 1; i <= 150; ++i) bytes += "H" + std::to_string(i) + ": v\r\n";
  HttpReply reply = Split(bytes + "\r\nend");
  ASSERT_EQ(reply.headers.size(), 99u);
  EXPECT_EQ(reply.headers.back().first, "H99");
  EXPECT_EQ(reply.body(), "end");
}

TEST(HttpReply, FailureTableHoldsTheMessageBesideFalse) {
  HttpReply reply;
  reply.message = "Missing Method";
  Data* table = NetResultsTable(reply);
  EXPECT_EQ(table->cols, 2);
  EXPECT_EQ(table->rows, 1);
  EXPECT_EQ(DataGetIndex(table, 0, 0), "FALSE");
  EXPECT_EQ(DataGetIndex(table, 1, 0), "Missing Method");
  DataFree(table);
}

}  // namespace
