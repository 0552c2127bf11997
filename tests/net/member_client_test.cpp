// The member-host client's readers of a reply body: every damaged or short reply is a failure
// with its message, and nothing is taken from past the reply's end.
#include "net/member_client.h"
#include "language/run.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cluster_text.h"
#include "core/data.h"
#include "core/variables.h"
#include "net/net_context.h"
#include "net/net_state.h"
#include "tests/support/installed_trees.h"

namespace {

const std::string kUrl = "http://b/cgi-bin/karvis.cgi/req";

class MemberClient : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTrees(tree);
    PushVariableTable(CurrentRun().vars);
  }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }
  std::string Tag(int col, int row) { return DataGetIndex(GetData(CurrentRun().vars, "TAGRESULTS"), col, row); }
  std::string ClusterLog() {
    return tree.Exists("private/system/error/cluster.txt") ? tree.Read("private/system/error/cluster.txt") : "";
  }

  TempTree tree;
};

std::string TableText(std::initializer_list<const char*> cells) {
  Data* table = DataSetRowsAndCols(DataCreateText(), static_cast<int>(cells.size()), 1);
  int col = 0;
  for (const char* cell : cells) DataPutIndex(table, col++, 0, cell);
  std::string out;
  DataWriteToClusterText(table, out);
  DataFree(table);
  return out;
}

TEST_F(MemberClient, BlockReplies) {
  struct Case {
    std::string body;
    long result;
    std::string block;  // or the message
    long filelength;
  } cases[] = {
      {"vdataOK5-12-hello", 5, "hello", 12},
      // Bytes after the block (an error text the server added) are not part of it.
      {"vdataOK5-12-hellovdataERR:x", 5, "hello", 12},
      {"vdataOK0-0-", 0, "", 0},
      {"vdataOK12345678901234-99999999999999-", -1, "Remote host " + kUrl + " returned bad file length", 0},
      // The block-length digits may reach body position 20, not 21.
      {"vdataOK123456789012345-1-", -1, "Remote host " + kUrl + " returned bad block length", 0},
      {"vdataOK5x-12-hello", -1, "Remote host " + kUrl + " returned bad block length", 0},
      {"vdataOK5", -1, "Remote host " + kUrl + " returned bad block length", 0},
      {"vdataOK5-12", -1, "Remote host " + kUrl + " returned bad file length", 0},
      {"vdataOK5-1234567890123456789012345-hello", -1, "Remote host " + kUrl + " returned bad file length", 0},
      {"vdataOK5-3-hello", -1, "Remote host " + kUrl + " returned bad file length", 0},
      {"vdataOK6-12-hello", -1, "Remote host " + kUrl + " failed to return full file length", 0},
      {"vdataOK99999999-99999999-x", -1, "Remote host " + kUrl + " failed to return full file length", 0},
      {"vdata", -1, "Remote host " + kUrl + " returned < 8 chars", 0},
      {"vdataERR:no such file", -1, "Remote host " + kUrl + " returned vdataERR:no such file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string block = "untouched";
    long filelength = -7;
    bool got = ReadBlockReply(CurrentRun().vars, CurrentRun().errors, c.body, kUrl, &block, &filelength);
    EXPECT_EQ(got, c.result >= 0);
    if (c.result >= 0) {
      EXPECT_EQ(static_cast<long>(block.size()), c.result);
      EXPECT_EQ(block, c.block);
      EXPECT_EQ(filelength, c.filelength);
    } else {
      EXPECT_EQ(Tag(0, 0), "FALSE");
      EXPECT_EQ(Tag(0, 1), c.block);
      EXPECT_NE(ClusterLog().find(c.block), std::string::npos);
    }
  }
}

TEST_F(MemberClient, OperationRepliesDeliverTheirTables) {
  Data* out1 = nullptr;
  Data* out2 = nullptr;
  std::string body = "vdataOKvar1" + TableText({"TRUE", "x"}) + "var2" + TableText({"a", "b", "c"});
  ASSERT_TRUE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, body, "dbsearch", {}, kUrl, &out1, &out2));
  ASSERT_TRUE(out1 && out2);
  EXPECT_EQ(out1->cols, 2);
  EXPECT_EQ(DataGetIndex(out1, 1, 0), "x");
  EXPECT_EQ(out2->cols, 3);
  EXPECT_EQ(DataGetIndex(out2, 2, 0), "c");
  EXPECT_EQ(Tag(0, 0), "TRUE");
  EXPECT_EQ(Tag(0, 1), "");
  DataFree(out1);
  DataFree(out2);

  // "vdataOK" alone answers with neither table.
  ASSERT_TRUE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, "vdataOK", "dbkill", {}, kUrl, &out1, &out2));
  EXPECT_EQ(out1, nullptr);
  EXPECT_EQ(out2, nullptr);
}

// A table of empty cells, each sent as one byte.
std::string EmptyCells(int cols, int rows) {
  Data* table = DataSetRowsAndCols(DataCreateText(), cols, rows);
  std::string out;
  DataWriteToClusterText(table, out);
  DataFree(table);
  return out;
}

TEST_F(MemberClient, RepliesOfEmptyCellsAreBoundByTheirBytes) {
  Data* out1 = nullptr;
  Data* out2 = nullptr;
  // A million empty cells fit the allowance.
  ASSERT_TRUE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, "vdataOKvar1" + EmptyCells(1000, 1000),
                                 "dbsearch", {}, kUrl, &out1, &out2));
  ASSERT_TRUE(out1);
  EXPECT_EQ(out1->rows, 1000);
  DataFree(out1);
  // Three million would hold about a hundred megabytes for three sent.
  EXPECT_FALSE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, "vdataOKvar1" + EmptyCells(1000, 3000),
                                  "dbsearch", {}, kUrl, &out1, &out2));
  EXPECT_EQ(out1, nullptr);
  EXPECT_EQ(Tag(0, 1), "Remote host " + kUrl + " returned a damaged table");
}

TEST_F(MemberClient, TheTablesOfOneReplyShareOneAllowance) {
  Data* out1 = nullptr;
  Data* out2 = nullptr;
  // Each table alone fits; together they would hold some 64 MB for 2 MB sent.
  std::string table = EmptyCells(1000, 1000);
  EXPECT_FALSE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, "vdataOKvar1" + table + "var2" + table,
                                  "dbsearch", {}, kUrl, &out1, &out2));
  EXPECT_EQ(out1, nullptr);
  EXPECT_EQ(out2, nullptr);
  EXPECT_EQ(Tag(0, 1), "Remote host " + kUrl + " returned a damaged table");
  // A table of empty cells does not borrow the bytes of a long cell after it.
  std::string small = EmptyCells(1000, 1100);
  std::string big_cells(4 * 1000 * 1000, 'x');
  Data* text = DataCreateString(big_cells);
  std::string big;
  DataWriteToClusterText(text, big);
  DataFree(text);
  EXPECT_FALSE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, "vdataOKvar1" + small + "var2" + big,
                                  "dbsearch", {}, kUrl, &out1, &out2));
  EXPECT_EQ(out1, nullptr);
}

TEST_F(MemberClient, BytesAfterTheTablesAreRefused) {
  std::string table = TableText({"TRUE", "x"});
  for (std::string body : {std::string("vdataOKjunk"), "vdataOKvar1" + table + "junk",
                           "vdataOKvar1" + table + "var2" + table + "!", "vdataOKvar1" + table + "var1" + table}) {
    SCOPED_TRACE(body);
    Data* out1 = nullptr;
    Data* out2 = nullptr;
    EXPECT_FALSE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, body, "dbsearch", {}, kUrl, &out1, &out2));
    EXPECT_EQ(out1, nullptr);
    EXPECT_EQ(out2, nullptr);
    EXPECT_EQ(Tag(0, 0), "FALSE");
    EXPECT_EQ(Tag(0, 1), "Remote host " + kUrl + " returned more than its tables");
  }
}

// A write is done only when the reply says the host kept the whole block.
TEST_F(MemberClient, WriteRepliesMustSayTheWholeBlockWasKept) {
  const std::string hundred(100, 'x');
  struct Case {
    const char* reqtype;
    std::vector<std::string> sent;
    std::string reply;
    bool kept;
  } cases[] = {
      {"putfile", {"f", hundred, "0", "100", "100"}, "COMPLETE 100 100", true},
      {"putfile", {"f", hundred, "0", "100", "300"}, "INCOMPLETE 100 300", true},
      {"putfile", {"f", hundred, "200", "100", "300"}, "COMPLETE 300 300", true},
      {"putfile", {"f", hundred, "0", "100", "100"}, "", false},
      {"putfile", {"f", hundred, "0", "100", "100"}, "INCOMPLETE 0 100", false},
      {"putfile", {"f", hundred, "0", "100", "100"}, "COMPLETE 5 5", false},
      {"putfile", {"f", hundred, "0", "100", "100"}, "COMPLETE 100 100 more", false},
      {"putfile", {"f", hundred, "0", "100", "300"}, "COMPLETE 300 300", false},
      {"putfile", {"f", hundred, "0", "100", "300"}, "INCOMPLETE 99 300", false},
      {"appfile", {"f", hundred, "0", "100", "100"}, "COMPLETE 250 250", true},
      {"appfile", {"f", "", "0", "0", "0"}, "COMPLETE 0 0", true},
      {"appfile", {"f", hundred, "0", "100", "100"}, "COMPLETE 99 99", false},
      {"appfile", {"f", hundred, "0", "100", "100"}, "COMPLETE 250 251", false},
      {"appfile", {"f", hundred, "0", "100", "100"}, "INCOMPLETE 100 100", false},
      {"appfile", {"f", hundred, "0", "100", "100"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reqtype) + " " + c.sent[3] + " of " + c.sent[4] + ": " + c.reply);
    Data* out1 = nullptr;
    Data* out2 = nullptr;
    EXPECT_EQ(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, "vdataOK" + c.reply, c.reqtype, c.sent, kUrl,
                                 &out1, &out2),
              c.kept);
    EXPECT_EQ(Tag(0, 0), c.kept ? "TRUE" : "FALSE");
    if (!c.kept) { EXPECT_EQ(Tag(0, 1), "Remote host " + kUrl + " returned vdataOK" + c.reply); }
  }
}

TEST_F(MemberClient, FileWriteRepliesSplitAtBlanks) {
  Data* out1 = nullptr;
  Data* out2 = nullptr;
  ASSERT_TRUE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, "vdataOKCOMPLETE 10 10", "putfile",
                                 {"f", std::string(10, 'x'), "0", "10", "10"}, kUrl, &out1, &out2));
  EXPECT_EQ(out1, nullptr);
  const char* row[] = {"TRUE", "COMPLETE", "10", "10"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Tag(c, 0), row[c]);
  EXPECT_EQ(Tag(0, 1), "OK");
}

TEST_F(MemberClient, DamagedOperationReplies) {
  std::string table = TableText({"TRUE", "x"});
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"vdata", "Remote host returned < 8 chars " + kUrl},
      {"vdataERR:unknown request type x from host a",
       "Remote host " + kUrl + " returned vdataERR:unknown request type x from host a"},
      // A table cut short, or one that claims more than the reply holds.
      {"vdataOKvar1" + table.substr(0, table.size() - 1), "Remote host " + kUrl + " returned a damaged table"},
      {"vdataOKvar1" + table + "var2" + table.substr(0, 3), "Remote host " + kUrl + " returned a damaged table"},
      // One column, one row, a cell of 90 bytes that are not there.
      {"vdataOKvar1!!zab", "Remote host " + kUrl + " returned a damaged table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Data* out1 = DataCreateText();
    Data* out2 = nullptr;
    Data* before = out1;
    EXPECT_FALSE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, c.body, "sysls", {}, kUrl, &out1, &out2));
    DataFree(before);
    EXPECT_EQ(out1, nullptr);
    EXPECT_EQ(out2, nullptr);
    EXPECT_EQ(Tag(0, 0), "FALSE");
    EXPECT_EQ(Tag(0, 1), c.message);
  }
  // Only the reply's first 127 bytes are shown.
  Data* out1 = nullptr;
  Data* out2 = nullptr;
  EXPECT_FALSE(ReadOperationReply(CurrentRun().vars, CurrentRun().errors, std::string(500, 'z'), "sysls", {}, kUrl,
                                  &out1, &out2));
  EXPECT_EQ(Tag(0, 1), "Remote host " + kUrl + " returned " + std::string(127, 'z'));
}

TEST_F(MemberClient, AHostWithoutAUsableMemberFile) {
  tree.Write("private/system/conf/three.mbr", "http://x/cgi-bin/karvis.cgi,127.0.0.2,Y\n");
  tree.Write("private/system/x.mbr", "http://x/cgi-bin/karvis.cgi,127.0.0.2,Y,w\n");
  NetState net;
  const NetContext cx{CurrentRun().vars,  CurrentRun().settings, net,
                      CurrentRun().files, CurrentRun().errors,   CurrentRun().clock};
  for (const char* host : {"nohost", "three", "../x", ".x"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(MemberHostUrl(CurrentRun().settings, CurrentRun().files, CurrentRun().errors, host), "");
    Data* out1 = nullptr;
    Data* out2 = nullptr;
    EXPECT_FALSE(MemberHostCall(cx, host, "isfile", {"/a"}, &out1, &out2));
    EXPECT_EQ(Tag(0, 1), std::string("Bad or Missing Config file for remote host ") + host);
    std::string block;
    long length = 0;
    EXPECT_FALSE(MemberHostGetFile(cx, host, "/a", 0, 0, &block, &length));
    EXPECT_EQ(Tag(0, 0), "FALSE");
  }
  tree.Write("private/system/conf/four.mbr", "http://x/cgi-bin/karvis.cgi,127.0.0.2,Y,w\n");
  EXPECT_EQ(MemberHostUrl(CurrentRun().settings, CurrentRun().files, CurrentRun().errors, "four"),
            "http://x/cgi-bin/karvis.cgi");
}

}  // namespace
