#include <gtest/gtest.h>

#include <string>

#include "core/data.h"
#include "net/http_client.h"

namespace {

HttpReply Split(std::string bytes, bool head_request = false) {
  HttpReply reply;
  reply.bytes = std::move(bytes);
  reply.ok = SplitReply(reply, head_request);
  return reply;
}

TEST(HttpReply, StatusHeadersAndBody) {
  HttpReply reply =
      Split("HTTP/1.0 200 OK\r\nServer: x: y\r\nNoBlank:z\r\n: anonymous\r\nEmpty: \r\n\r\nbody\r\n\r\nmore");
  EXPECT_EQ(reply.status_line(), "HTTP/1.0 200 OK");
  ASSERT_EQ(reply.headers.size(), 3u);  // the line without ": " gives no row
  auto row = [&reply](std::size_t i) {
    return std::make_pair(std::string(reply.text(reply.headers[i].first)),
                          std::string(reply.text(reply.headers[i].second)));
  };
  EXPECT_EQ(row(0), std::make_pair(std::string("Server"), std::string("x: y")));
  EXPECT_EQ(row(1), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(row(2), std::make_pair(std::string("Empty"), std::string()));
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
      {"HTTP/1.1 200\r\n\r\nx", "HTTP/1.1 200", 0, "x"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody", "HTTP/1.0 200 OK", 1, "body"},
      // Written without the blank the rows need, the length still counts; lines that agree too.
      {"HTTP/1.0 200 OK\r\ncontent-length:2\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.0 200 OK", 1, "ab"},
      // No body comes with these, whatever length the head tells.
      {"HTTP/1.0 304 Not Modified\r\nContent-Length: 10\r\n\r\n", "HTTP/1.0 304 Not Modified", 1, ""},
      {"HTTP/1.0 204 No Content\r\nContent-Length: 10\r\n\r\n", "HTTP/1.0 204 No Content", 1, ""},
      // Interim heads are passed over: the status and rows are the reply's own.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nA: 1\r\n\r\nbody", "HTTP/1.1 200 OK", 1, "body"},
      {"HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n",
       "HTTP/1.1 404 Not Found", 0, ""},
      // A chunked body is its chunks' data, extensions and trailer lines dropped; a length beside
      // it does not count.
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n4\r\nWiki\r\n5;x=y\r\npedia\r\n"
       "E \r\n in\r\n\r\nchunks.\r\n0\r\nT: v\r\n\r\n",
       "HTTP/1.1 200 OK", 2, "Wikipedia in\r\n\r\nchunks."},
      {"HTTP/1.1 200 OK\r\ntransfer-encoding:gzip, Chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 200 OK", 0, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n4\r\nabcd", "HTTP/1.1 200 OK", 1, "4\r\nabcd"},
  };
  for (const Case& c : cases) {
    HttpReply reply = Split(c.bytes);
    EXPECT_TRUE(reply.ok) << c.bytes << ": " << reply.message;
    EXPECT_EQ(reply.status_line(), c.status) << c.bytes;
    EXPECT_EQ(reply.headers.size(), c.headers) << c.bytes;
    EXPECT_EQ(reply.body(), c.body) << c.bytes;
  }
  // The reply to HEAD tells the length of the body it does not send.
  EXPECT_TRUE(Split("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", true).ok);
}

TEST(HttpReply, RepliesThatAreNotWholeFail) {
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"", "No reply received"},
      {"no line end", "Reply has no HTTP status line"},
      {"hello\r\n\r\nbody", "Reply has no HTTP status line"},
      {"HTTP/1.0 OK\r\n\r\n", "Reply has no HTTP status line"},
      {"HTTP/1.0 2000 OK\r\n\r\n", "Reply has no HTTP status line"},
      {"HTTP/1.0 200 OK", "Reply header incomplete"},
      {"HTTP/1.0 200 OK\r\nA: 1\r\nB: 2", "Reply header incomplete"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n0123456789",
       "Reply body length differs from its Content-Length"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n", "Reply body length differs from its Content-Length"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nab", "Reply body length differs from its Content-Length"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab", "Bad Content-Length in reply"},
      {"HTTP/1.0 200 OK\r\nContent-Length: -2\r\n\r\nab", "Bad Content-Length in reply"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 2x\r\n\r\nab", "Bad Content-Length in reply"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nab", "Bad Content-Length in reply"},
      {"HTTP/1.1 100 Continue\r\n\r\n", "No reply received"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", "Reply header incomplete"},
  };
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const Case framings[] = {
      {"7fffffffffffffff\r\n0123456789", "Reply body cut short of its chunked framing"},
      {"ffffffffffffffffffffffff\r\n0123456789", "Reply body cut short of its chunked framing"},
      {"-10\r\n0123456789", "Bad chunked framing in reply"},
      {"x\r\n\r\n", "Bad chunked framing in reply"},
      {"4\r\nabcd\r\n", "Reply body cut short of its chunked framing"},
      {"4\r\nab", "Reply body cut short of its chunked framing"},
      {"4\r\nabcdX\r\n0\r\n\r\n", "Bad chunked framing in reply"},
      {"0\r\n", "Reply body cut short of its chunked framing"},
      {"0\r\n\r\njunk", "Bad chunked framing in reply"},
      {"", "Reply body cut short of its chunked framing"},
  };
  for (const Case& c : framings) {
    HttpReply reply = Split(chunked + c.bytes);
    EXPECT_FALSE(reply.ok) << c.bytes;
    EXPECT_EQ(reply.message, c.message) << c.bytes;
  }
  for (const Case& c : cases) {
    HttpReply reply = Split(c.bytes);
    EXPECT_FALSE(reply.ok) << c.bytes;
    EXPECT_EQ(reply.message, c.message) << c.bytes;
  }
}

TEST(HttpReply, AHundredAndFiftyHeaderLinesGiveNinetyNineRows) {
  std::string bytes = "HTTP/1.0 200 OK\r\n";
  for (int i = 1; i <= 150; ++i) bytes += "H" + std::to_string(i) + ": v\r\n";
  HttpReply reply = Split(bytes + "\r\nend");
  ASSERT_EQ(reply.headers.size(), 99u);
  EXPECT_EQ(reply.text(reply.headers.back().first), "H99");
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
