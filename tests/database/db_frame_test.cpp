// The frame's member-host calls, through the run's member-host link, and its handles.
#include "database/db_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "database/two_database_frame.h"
#include "files/member_host.h"
#include "language/run.h"
#include "settings/config.h"
#include "tests/database/db_fixture.h"

namespace {

// Checks what the database built-ins send to another member host and how the frame turns a core's
// outcome into an answer table. The fixture installs a fake link in the run, which records the
// latest request in the shared variable sent and answers at once. A test that needs a second reply
// table sets reply_second before the call and inspects sent after it. The last two tests pass
// their own cores straight to the frame functions, so they need no request at all.
struct Sent {
  std::string host, reqtype;
  std::vector<std::string> fields;
};
Sent sent;
Data* reply_second = nullptr;

// Every member host answers TRUE;OK with reply_second beside it.
class FakeMemberHosts final : public MemberHostLink {
 public:
  // Hands both tables over to the caller. Clearing reply_second makes it good for one call only,
  // so a later call cannot receive a table that has already been freed; without a new one it gets
  // null.
  bool Call(Variables&, Files&, const std::string& host, const std::string& reqtype,
            const std::vector<std::string>& fields, Data** out1, Data** out2) override {
    sent = {host, reqtype, fields};
    *out1 = DataCreateText();
    DataPutIndex(*out1, 0, 0, "TRUE");
    DataPutIndex(*out1, 0, 1, "OK");
    *out2 = reply_second;
    reply_second = nullptr;
    return true;
  }
  bool GetFile(Variables&, Files&, const std::string&, const std::string&, long, long, std::string*, long*) override {
    return false;
  }
};

class DbFrameTest : public DatabaseTest {
 protected:
  // The base SetUp comes first because it replaces the whole configuration, which would wipe out
  // MemberName. The handle file maps shop to a database on host far, and loop to itself.
  void SetUp() override {
    DatabaseTest::SetUp();
    CurrentRun().settings.config.MemberName = "here";
    CurrentRun().files.member_hosts = &hosts_;
    tree.Write("system/conf/handle.conf", "shop,A,far:/data/shop\nloop,A,$loop\n");
  }
  // The run outlives the fixture, so its link must stop pointing at hosts_ before that member is
  // destroyed.
  void TearDown() override {
    CurrentRun().files.member_hosts = &CurrentRun().services;
    DatabaseTest::TearDown();
  }
  // Takes over the table: both cells are copied before it is freed, so a caller must not use it
  // again.
  std::string Status(Data* table) {
    std::string out = table->cell(0, 0) + ";" + table->cell(0, 1);
    DataFree(table);
    return out;
  }

 private:
  FakeMemberHosts hosts_;
};

TEST_F(DbFrameTest, MemberHostCallsCarryTheirRequestFields) {
  PutData(CurrentRun().vars, "A", DataCreateString("apple"));
  PutData(CurrentRun().vars, "B", DataCreateString(""));
  Data* name = DataCreateString("far:/data/shop");
  Data* list = DataCreateString("a, b");
  EXPECT_EQ(Status(DBAdd(Cx(), name, list)), "TRUE;OK");
  EXPECT_EQ(sent.host, "far");
  EXPECT_EQ(sent.reqtype, "dbadd");
  EXPECT_EQ(sent.fields[0], "/data/shop");
  // Each variable goes as name, NUL, value, NUL, with names in upper case and the list's blank
  // dropped: 2 + 6 for A and 2 + 1 for the empty B make 11 bytes. The explicit length keeps the
  // NULs in the expected string, and the next field carries the same count as text.
  EXPECT_EQ(sent.fields[1], std::string("A\0apple\0B\0\0", 11));
  EXPECT_EQ(sent.fields[2], "11");
  Data* number = DataCreateString("7");
  Data* field = DataCreateString("note");
  Data* value = DataCreateString("x");
  Data* compare = DataCreateString("old");
  Data* flag = DataCreateString("Y");
  EXPECT_EQ(Status(DBPoke(Cx(), name, number, field, value, compare, flag)), "TRUE;OK");
  EXPECT_EQ(sent.reqtype, "dbpoke");
  // Field 0, the database path, is skipped; comparing the whole remainder also fixes the number of
  // fields and the empty last one.
  EXPECT_EQ((std::vector<std::string>(sent.fields.begin() + 1, sent.fields.end())),
            (std::vector<std::string>{"7", "note", "x", "old", "Y", ""}));
  // A name of this member host is local: no call.
  sent = {};
  // The host part equals the MemberName set in SetUp, so the name is opened locally as nothere.db.
  // An empty reqtype afterwards shows that the link was not used, since sent was cleared just
  // before.
  Data* local = DataCreateString("here:nothere");
  EXPECT_EQ(Status(DBDelete(Cx(), local, number)), "FALSE;error opening input file nothere.db");
  EXPECT_EQ(sent.reqtype, "");
  for (Data* d : {name, list, number, field, value, compare, flag, local}) DataFree(d);
}

TEST_F(DbFrameTest, ARemoteRecordSetsOnlyNamesAFieldCanHave) {
  reply_second = DataCreateText();
  const char* names[] = {"WHO", "KARVIS.LOGOUT", "COUNT", "bad name", "RECORD"};
  for (int c = 0; c < 5; ++c) {
    // One column per field, the name in row 0 and its value in row 1: WHO gets v0 and RECORD, in
    // column 4, gets v4.
    DataPutIndex(reply_second, c, 0, names[c]);
    DataPutIndex(reply_second, c, 1, "v" + std::to_string(c));
  }
  Data* name = DataCreateString("$shop");
  Data* number = DataCreateString("1");
  Data* flag = DataCreateString("CURR");
  Data* net = DataCreateString("0");
  EXPECT_EQ(Status(DBGetRec(Cx(), name, number, flag, net)), "TRUE;OK");
  EXPECT_EQ(sent.reqtype, "dbgetrec");
  EXPECT_EQ(sent.fields[3], "Y");
  // Copies the text before releasing the table. A variable that was not set reads as ERROR, which
  // is how the refused names are recognised below.
  auto value = [](const char* var) {
    Data* v = GetData(CurrentRun().vars, var);
    std::string text = v->first();
    DataFreeIfNecessary(v);
    return text;
  };
  EXPECT_EQ(value("WHO"), "v0");
  EXPECT_EQ(value("RECORD"), "v4");
  EXPECT_EQ(value("KARVIS.LOGOUT"), "ERROR");
  EXPECT_EQ(value("COUNT"), "ERROR");
  // A handle that names itself ends as an undefined one.
  Data* loop = DataCreateString("$loop");
  EXPECT_EQ(Status(DBGetRec(Cx(), loop, number, flag, net)), "FALSE;Undefined Handle: loop");
  for (Data* d : {name, number, flag, net, loop}) DataFree(d);
}

// A core words its failure into the errors and leaves the table to the frame, which answers
// with that message alone, whatever the core had put in the table; a message an earlier
// built-in left never shows.
TEST_F(DbFrameTest, TheFrameAloneMakesAFailedCoresTable) {
  struct Case {
    const char* name;
    bool counted;
    const char* worded;  // nullptr: the core words nothing
    bool ok;
    std::string answer;  // first row, ';', the message
  };
  // For example, the counted case leaves TRUE, 5, 7 in the first row and words a message, yet must
  // answer FALSE,0 with that message. The silent cases must fall back to the frame's own text.
  const Case cases[] = {
      {"worded", false, "Record not found", false, "FALSE;Record not found"},
      {"silent", false, nullptr, false, "FALSE;Fallback Message"},
      {"counted", true, "Bad db file", false, "FALSE,0;Bad db file"},
      {"counted and silent", true, nullptr, false, "FALSE,0;Fallback Message"},
      {"succeeded", true, nullptr, true, "TRUE,5;OK"},
  };
  Data* name = DataCreateString("shop");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbFrame frame{"dbstatus", DbLockKind::kNone, "Fallback Message"};
    frame.counted = c.counted;
    // Set anew for each case, since a run may change the message. In the silent cases it would
    // show up in place of the fallback if the frame did not discard it.
    SetErrmsg(CurrentRun().errors, "an older built-in's message");
    Data* table = RunDatabaseFrame(Cx(), name, frame, std::array<std::string, 6>{}, [&](const std::string&, Data* t) {
      // Half a success table, as a core that fails part way leaves it.
      DataPutIndex(t, 0, 0, "TRUE");
      DataPutIndex(t, 1, 0, "5");
      // A third column that no expected answer has: Answer joins the whole first row, so a
      // leftover 7 would be seen.
      DataPutIndex(t, 2, 0, "7");
      if (c.ok) {
        // Success has to shrink the table itself, as the frame keeps what a successful core built:
        // two columns, with OK in the second row.
        DataSetRowsAndCols(t, 2, 2);
        DataPutIndex(t, 0, 0, "TRUE");
        DataPutIndex(t, 1, 0, "5");
        DataPutIndex(t, 0, 1, "OK");
      }
      if (c.worded) SetErrmsg(CurrentRun().errors, c.worded);
      return c.ok;
    });
    // Answer reads no row beyond the second and frees the table, so the row count is checked
    // separately and first.
    EXPECT_EQ(table->rows, 2);
    EXPECT_EQ(Answer(table), c.answer);
  }
  DataFree(name);
}

TEST_F(DbFrameTest, ATwoDatabaseCoreThatFailsSilentlyShowsNoOlderMessage) {
  Data* first = DataCreateString("from");
  Data* second = DataCreateString("to");
  SetErrmsg(CurrentRun().errors, "an older built-in's message");
  Data* table =
      RunOnBothForWriting(Cx(), first, second, "DBCOPY", "", LockFiles::kKeep, [](const TwoDatabases&, Data* t) {
        DataPutIndex(t, 0, 0, "TRUE");
        return false;
      });
  // The core's TRUE is replaced, and the message is empty: there is no fallback text here, and the
  // older message must not take its place.
  EXPECT_EQ(Answer(table), "FALSE;");
  for (Data* d : {first, second}) DataFree(d);
}

}  // namespace
