/*
 * Checks that a run's scopes, variables and functions survive being written to bytes and loaded
 * again, and that bad files are refused. A file is the session key, the save time with its length
 * in front, then the scopes; its counts and lengths have the int_string form. The tests fill the
 * tables of CurrentRun(), save, load over them, and compare either the tables or the bytes. A load
 * that finds the file expired or damaged must leave no scopes, and the save's own check,
 * UnsavableVariable, is compared with what the load accepts.
 */
#include "core/variable_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/functions.h"
#include "core/memory.h"
#include "core/session_time.h"
#include "core/variables.h"
#include "engine/history.h"
#include "language/run.h"
#include "library/date_formats.h"
#include "settings/config.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/installed_trees.h"

namespace {

// For building files by hand. Where a test writes the bytes directly, " " is Int(0), "!" is Int(1)
// and "\"" is Int(2).
std::string Int(std::int64_t value) {
  std::string out;
  WriteIntString(value, out);
  return out;
}

// Key and a save time of now: a head that passes the expiry test.
std::string Head() {
  ClockState clock;
  Data* now =
      Now(ClockContext{CurrentRun().vars, CurrentRun().settings, CurrentRun().errors, clock}, TagResults::kNone);
  std::string head = "12345678" + Int(static_cast<std::int64_t>(now->first().size())) + now->first();
  DataFree(now);
  return head;
}

// The bytes after key and save time.
std::string Body(const std::string& file) {
  ByteReader in{file};
  in.pos = kSessionKeySize;
  // Reading the length moves in.pos past it, to the first byte of the save time.
  std::int64_t length = ReadIntString(in);
  // With the time cut off, two saves can be compared even if the minute changed between them.
  return file.substr(in.pos + static_cast<std::size_t>(length));
}

// Gives each test an installation, a known session key and exactly one scope. The helpers all work
// on CurrentRun(), which outlives a test, so the tables are freed on both sides of it.
class VariableFile : public ::testing::Test {
 protected:
  // The save time of a head is NOW, which reads the installation's clock settings.
  void SetUp() override {
    InstallTrees(tree_);
    // Free before pushing: a scope left over from earlier would be saved too and upset the
    // expected counts and bytes.
    FreeAllVariableTables(CurrentRun().vars);
    PushVariableTable(CurrentRun().vars);
    CurrentRun().session.sessionkey = "12345678";
    CurrentRun().settings.config.timedif = 100;
  }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }

  // Takes the value over: the caller must neither free nor use it afterwards.
  static void Set(std::string_view name, Data* value) {
    PutData(CurrentRun().vars, name, value);
    DataFreeIfNecessary(value);
  }
  static Data* Str(std::string_view text) { return DataCreateString(text); }
  static std::string Text(std::string_view name) {
    Data* value = GetData(CurrentRun().vars, name);
    // Copied out first, because the value may be gone after the release that follows.
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  }
  // Keeps the order of the table, which is what the reload test compares.
  static std::vector<std::string> FunctionNames(const VariableTable* table) {
    std::vector<std::string> names;
    for (const auto& function : table->myfunctions) names.push_back(function->name);
    return names;
  }
  // Takes a new save time at each call, so two results are compared through Body and not whole.
  static std::string Save() {
    std::string bytes;
    WriteAllVariableTablesToBuffer(CurrentRun().vars, CurrentRun().session, SessionSaveTime(CurrentRun()), bytes);
    return bytes;
  }

 private:
  TempTree tree_;
};

// Saves a global scope with two variables and three functions, and an inner scope with a local. It
// takes two loads to get the first bytes back, since each one turns the order of the functions
// round.
TEST_F(VariableFile, SeveralScopesSurviveASaveAndAReload) {
  Data* t = DataCreateText();
  // Indexes 2 and 1 are column and row, so this alone makes the table 3 x 2. A cell of 300 bytes
  // has a length beyond 93 and so needs the six-byte form of the count.
  DataPutIndex(t, 2, 1, std::string(300, 'x'));
  // The length of 10 (3 + 1 + 6) is given because the literal would otherwise end at its NUL.
  DataPutIndex(t, 0, 0, std::string("nul\0inside", 10));
  Set("T", t);
  Set("A", Str("one"));
  Data* params = DataCreateString("a");
  DataPutIndex(params, 0, 1, "B");
  Data* locals = DataCreateString("t");
  PutFunction(CurrentRun().vars, FunctionCreate("f", params, locals, "RETURN a+B /RETURN"));
  PutFunction(CurrentRun().vars, FunctionCreate("g", nullptr, nullptr, "x = 1"));
  PutFunction(CurrentRun().vars, FunctionCreate("h", nullptr, nullptr, ""));
  DataFree(params);
  DataFree(locals);
  PushVariableTable(CurrentRun().vars);
  // PutDataLocal stays in the innermost scope, whereas Set finds the existing global A and changes
  // it there. The checks after the load rely on this: X is defined in the inner table and A is
  // not.
  PutDataLocal(CurrentRun().vars, "X", Str("local"));
  Set("A", Str("ONE"));  // the global A, now the head of its list
  std::vector<std::string> before = FunctionNames(CurrentRun().vars.lastvariabletable);

  std::string first = Save();
  EXPECT_EQ(first.substr(0, 8), "12345678");
  // Sixteen characters of time; the length is the single byte of code 32 + 16 = 48, a '0'.
  EXPECT_EQ(first.substr(8, 1), Int(16));
  EXPECT_TRUE(std::regex_match(first.substr(9, 16), std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d)")));

  // Emptied so that the key found after the load can only have come from the file.
  CurrentRun().session.sessionkey.clear();
  ASSERT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                            CurrentRun().settings.config.timedif, first),
            VARFILE_OK);
  // Each load reverses the functions; everything else is written again byte for byte.
  std::string second = Save();
  EXPECT_EQ(Body(second).size(), Body(first).size());
  EXPECT_NE(Body(second), Body(first));
  EXPECT_EQ(CurrentRun().session.sessionkey, "12345678");
  EXPECT_EQ(CurrentRun().session.oldsessiontime.size(), 16u);
  ASSERT_EQ(ScopeCount(CurrentRun().vars), 2);
  // variabletables is the innermost scope and lastvariabletable the global one, so these checks
  // also show that the scopes came back in their order.
  EXPECT_EQ(VariableTableDefinedp(CurrentRun().vars.variabletables, "X"), 1);
  EXPECT_EQ(VariableTableDefinedp(CurrentRun().vars.variabletables, "A"), 0);
  // The head of the variable list is the back of the vector. Had the load reversed the variables
  // as it does the functions, T would be here.
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myvars.back().name, "A");
  EXPECT_EQ(Text("X"), "local");
  EXPECT_EQ(Text("A"), "ONE");
  Data* table = GetData(CurrentRun().vars, "T");
  EXPECT_EQ(table->cols, 3);
  EXPECT_EQ(table->rows, 2);
  EXPECT_EQ(table->cell(0, 0), std::string("nul\0inside", 10));
  EXPECT_EQ(table->cell(2, 1), std::string(300, 'x'));
  EXPECT_EQ(table->variablepointer, 1);
  Function* f = GetFunction(CurrentRun().vars, "F");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->paramlist, (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(f->locallist, (std::vector<std::string>{"t"}));
  EXPECT_EQ(f->code, "RETURN a+B /RETURN");
  EXPECT_EQ(GetFunction(CurrentRun().vars, "h")->code, "");
  std::vector<std::string> reversed(before.rbegin(), before.rend());
  EXPECT_EQ(FunctionNames(CurrentRun().vars.lastvariabletable), reversed);

  ASSERT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                            CurrentRun().settings.config.timedif, second),
            VARFILE_OK);
  // Reversed twice, the functions stand as they did before the first save, and so the bodies are
  // equal again.
  EXPECT_EQ(FunctionNames(CurrentRun().vars.lastvariabletable), before);
  EXPECT_EQ(Body(Save()), Body(first));
}

TEST_F(VariableFile, FileFormOfSmallRecords) {
  Set("E", DataCreateText());
  PutFunction(CurrentRun().vars, FunctionCreate("fn", nullptr, nullptr, "ab"));
  // The function name fills a field of 100 bytes, 2 letters and 98 NULs. The code follows its
  // length with no NUL after it, and the last two zeros are the empty parameter and local lists.
  // The empty table still counts as 1 x 1, its one cell written as length 0.
  std::string expected = Int(1) +                                    // scopes
                         Int(1) + Int(1) + "E" + " " + "!!" + " " +  // E: text, 1 x 1, null cell
                         Int(1) + "FN" + std::string(98, '\0') + Int(2) + "ab" + Int(0) + Int(0);
  EXPECT_EQ(Body(Save()), expected);
}

TEST_F(VariableFile, StoredEmptyTextAndNullCellsBothReadAsEmpty) {
  // After the head come one scope, one variable, the name E and the text type, then 2 columns by 1
  // row. The first cell has length 1, which is just its NUL, and the second length 0; the last
  // blank is the count of functions.
  std::string file = Head() + "!" + "!" + "!E" + " " + "\"!" + "!" + std::string(1, '\0') + " " + " ";
  ASSERT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                            CurrentRun().settings.config.timedif, file),
            VARFILE_OK);
  Data* e = GetData(CurrentRun().vars, "E");
  EXPECT_EQ(e->cols, 2);
  EXPECT_EQ(e->cell(0, 0), "");
  EXPECT_EQ(e->cell(1, 0), "");
}

TEST_F(VariableFile, FunctionsWithoutVariablesAndNoScopesAtAll) {
  PutFunction(CurrentRun().vars, FunctionCreate("only", nullptr, nullptr, "x"));
  // Save() is an argument, so its bytes are complete before the load starts to replace the tables.
  ASSERT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                            CurrentRun().settings.config.timedif, Save()),
            VARFILE_OK);
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myvars.size(), 0u);
  ASSERT_NE(GetFunction(CurrentRun().vars, "ONLY"), nullptr);
  EXPECT_EQ(GetFunction(CurrentRun().vars, "ONLY")->code, "x");
  // With no scopes the file holds a count of 0. Loading it must succeed and leave both table
  // pointers null, not push a scope of its own.
  FreeAllVariableTables(CurrentRun().vars);
  ASSERT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                            CurrentRun().settings.config.timedif, Save()),
            VARFILE_OK);
  EXPECT_EQ(ScopeCount(CurrentRun().vars), 0);
  EXPECT_EQ(CurrentRun().vars.variabletables, nullptr);
  EXPECT_EQ(CurrentRun().vars.lastvariabletable, nullptr);
}

TEST_F(VariableFile, ThroughAStream) {
  Set("A", Str("streamed"));
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string bytes;
  WriteAllVariableTablesToBuffer(CurrentRun().vars, CurrentRun().session, SessionSaveTime(CurrentRun()), bytes);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // Freed so that the A found below can only come from the stream.
  FreeAllVariableTables(CurrentRun().vars);
  // The write left the stream at its end and nothing here rewinds it, so this also shows that the
  // reader starts from the beginning by itself.
  EXPECT_EQ(ReadAllVariableTablesFromFile(CurrentRun().vars, CurrentRun().session, CurrentRun().settings.config.timedif,
                                          file),
            VARFILE_OK);
  EXPECT_EQ(Text("A"), "streamed");
  std::fclose(file);
}

TEST_F(VariableFile, MovedSessionStubAndHead) {
  std::string stub;
  WriteMovedSessionStub(stub, "87654321", "hostb");
  // The blank after the key doubles as Int(0), a save time of no length. That is why the head
  // below has an empty savetime, and why a full read ends at the time check: an empty time is not
  // valid.
  EXPECT_EQ(stub, "87654321 newhost=hostb/");
  VariableFileHead head;
  ASSERT_TRUE(ReadVariableFileHead(stub, &head));
  EXPECT_EQ(head.key, "87654321");
  EXPECT_EQ(head.savetime, "");
  EXPECT_TRUE(head.moved);
  EXPECT_EQ(head.newhost, "hostb");
  // A stub has no save time: read as a whole file it has expired.
  EXPECT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                            CurrentRun().settings.config.timedif, stub),
            VARFILE_EXPIRED);

  // Set again so that the save carries a known key, whatever the load of the stub did to the
  // session's.
  CurrentRun().session.sessionkey = "12345678";
  std::string file = Save();
  ASSERT_TRUE(ReadVariableFileHead(file, &head));
  EXPECT_EQ(head.key, "12345678");
  EXPECT_EQ(head.savetime.size(), 16u);
  EXPECT_FALSE(head.moved);
  // Seven bytes are one short of a key, so there is no head to give.
  EXPECT_FALSE(ReadVariableFileHead("1234567", &head));
}

// The local clock value of a date and time.
std::int64_t Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  // The tm structure counts years from 1900 and months from 0.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // With -1 mktime works out for itself whether summer time held on that date; a fixed value could
  // put the result an hour off.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

TEST(CheckTime, ExpiresWhenTheTimeoutHasPassed) {
  // Saved at 12:00:30; the file keeps the minute.
  const std::string saved = "06/15/2024 12:00";
  const std::int64_t t = Local(2024, 6, 15, 12, 0, 30);
  EXPECT_EQ(SessionTimeValid(saved, 20, t + 19 * 60), 1);
  // Read as the minute's end, the session lives its whole Timeout after any view in that minute.
  EXPECT_EQ(SessionTimeValid(saved, 20, t + 20 * 60), 1);
  // 12:00 counts as 12:00:59, and 20 minutes later is 12:20:59, the last second that is still
  // valid.
  EXPECT_EQ(SessionTimeValid(saved, 20, Local(2024, 6, 15, 12, 20, 59)), 1);
  EXPECT_EQ(SessionTimeValid(saved, 20, Local(2024, 6, 15, 12, 21, 0)), 0);
  // Timeout 1 and a view at 12:00:58: not gone six seconds later.
  EXPECT_EQ(SessionTimeValid(saved, 1, Local(2024, 6, 15, 12, 1, 4)), 1);
  EXPECT_EQ(SessionTimeValid(saved, 1, Local(2024, 6, 15, 12, 2, 0)), 0);
  // A timeout of 0 leaves just the saved minute: 12:01:00 is already past 12:00:59.
  EXPECT_EQ(SessionTimeValid(saved, 0, Local(2024, 6, 15, 12, 1, 0)), 0);
  // Beyond the range of minute offsets, and beyond 2038.
  EXPECT_EQ(SessionTimeValid(saved, 50000, t + 40000LL * 60), 1);
  EXPECT_EQ(SessionTimeValid("01/19/2038 03:14", 10, Local(2038, 1, 19, 3, 20, 0)), 1);
  EXPECT_EQ(SessionTimeValid("07/01/2100 00:00", 1, Local(2100, 7, 1, 0, 0, 30)), 1);
  // The timeout of 100000 minutes keeps the texts dated 06/15/2024 from failing by age, so it is
  // their form that gives 0: a missing time, hour 24, minute 60, dashes for slashes or a trailing
  // x.
  for (const char* bad : {"", "06/15/2024", "13/15/2024 12:00", "02/30/2024 12:00", "06/15/2024 24:00",
                          "06/15/2024 12:60", "06/15/1899 12:00", "06-15-2024 12:00", "06/15/2024 12:00x"})
    EXPECT_EQ(SessionTimeValid(bad, 100000, t), 0) << bad;
}

TEST(SaveTime, ReadWithTheOffsetThatHoldsItIsTheSameAsReadWithTheTimeZone) {
  for (const char* text : {"06/15/2024 12:00", "01/01/2001 00:00", "12/31/1999 23:59", "02/29/2024 06:30",
                           "01/19/2038 03:14", "07/01/2100 00:00", "3/4/05 7:08"}) {
    std::int64_t zoned = 0, offset_read = 0;
    ASSERT_TRUE(DateTimeTextToSeconds(text, &zoned)) << text;
    // The offset is asked for at the instant the first reader found, so it is the one in force at
    // that time, summer or winter, and both readers must reach the same second.
    ASSERT_TRUE(DateTimeTextToSecondsWithOffset(text, UtcOffsetAt(zoned), &offset_read)) << text;
    EXPECT_EQ(offset_read, zoned) << text;
  }
  std::int64_t unused = 0;
  EXPECT_FALSE(DateTimeTextToSecondsWithOffset("02/30/2024 12:00", 0, &unused));
  // The date is a real one; the trailing blank alone makes the text unreadable.
  EXPECT_FALSE(DateTimeTextToSecondsWithOffset("01/01/2001 00:00 ", 0, &unused));
}

TEST_F(VariableFile, AnExpiredFileLeavesNoScopes) {
  Set("A", Str("old"));
  // A sound body is put behind an old time, so the age is the one reason left for the load to
  // fail.
  std::string body = Body(Save());
  EXPECT_EQ(
      ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session, CurrentRun().settings.config.timedif,
                                      "12345678" + Int(16) + "01/01/2001 10:00" + body),
      VARFILE_EXPIRED);
  EXPECT_EQ(ScopeCount(CurrentRun().vars), 0);
  // The time is kept from the refused file too, so it can still be read after the load has failed.
  EXPECT_EQ(CurrentRun().session.oldsessiontime, "01/01/2001 10:00");
}

TEST_F(VariableFile, UnknownTypesAreNotWritten) {
  Data* odd = DataCreateText();
  odd->type = 5;
  std::string out;
  EXPECT_FATAL(DataWriteToFile(odd, out), "Unknown Data Type 5 to DataWriteToFile");
  // The fatal statement ran in a child process, so odd still has type 5 here; it gets a known type
  // back before it is freed.
  odd->type = DATA_TEXT;
  DataFree(odd);
}

// What the save refuses is what the reader would refuse; what it lets through comes back.
TEST_F(VariableFile, TheSaveCheckAgreesWithTheReader) {
  // The limit goes to the save check alone. A table can therefore be unsavable and yet readable: 3
  // empty cells and 998 bytes make 1001 against a limit of 1000, which the reader knows nothing
  // of.
  struct Case {
    int cols, rows;
    std::size_t cell;  // bytes in the last cell
    std::size_t limit;
    bool savable, readable;
  } cases[] = {
      {1, kMaxRows, 0, kMaxRows, true, true},
      {1, kMaxRows + 1, 0, kMaxRows + 1, false, false},
      {kMaxCols, 2, 0, 2 * kMaxCols, true, true},
      {kMaxCols + 1, 1, 0, kMaxCols + 1, false, false},
      // The three empty cells count a byte each.
      {2, 2, 997, 1000, true, true},
      {2, 2, 998, 1000, false, true},
      {kMaxCols, 2, 0, 2 * kMaxCols - 1, false, true},
      // Cells cost their strings, empty or not: half a million fit the file's allowance, four
      // million do not, and the save refuses them as the load would.
      {kMaxCols, 500, 0, std::size_t{1} << 30, true, true},
      {kMaxCols, 4000, 0, std::size_t{1} << 30, false, false},
  };
  for (const Case& c : cases) {
    // The load at the end of each case replaced or emptied the tables, so every case starts again
    // from one scope.
    FreeAllVariableTables(CurrentRun().vars);
    PushVariableTable(CurrentRun().vars);
    Data* t = DataCreateText();
    // Writing just the last cell gives the table its full size and leaves all the others empty.
    DataPutIndex(t, c.cols - 1, c.rows - 1, std::string(c.cell, 'z'));
    Set("T", t);
    std::string file = Save();
    // An empty answer means that the tables can be saved; otherwise the text tells the problem,
    // and it is printed if the case fails.
    std::string problem = UnsavableVariable(CurrentRun().vars, c.limit, file.size());
    EXPECT_EQ(problem.empty(), c.savable) << c.cols << "x" << c.rows << ": " << problem;
    EXPECT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                              CurrentRun().settings.config.timedif, file) == VARFILE_OK,
              c.readable)
        << c.cols << "x" << c.rows;
  }
}

// Many variables cost the load more than their few bytes each in the file, and the load takes
// a bounded number of scopes (calls in progress at a save): the save refuses what the load
// would refuse and keeps what it takes.
TEST_F(VariableFile, TheSaveCheckCountsScopesAndVariablesAsTheReaderDoes) {
  const struct {
    int scopes, variables;
    bool savable;
  } cases[] = {{1, 20000, true}, {1, 200000, false}, {1000, 0, true}, {1001, 0, false}};
  for (const auto& c : cases) {
    FreeAllVariableTables(CurrentRun().vars);
    for (int i = 0; i < c.scopes; ++i) PushVariableTable(CurrentRun().vars);
    // Each variable needs a Data of its own, since Set takes the value over.
    for (int i = 0; i < c.variables; ++i) Set("V" + std::to_string(i), DataCreateString("x"));
    std::string file = Save();
    bool savable = UnsavableVariable(CurrentRun().vars, 1000, file.size()).empty();
    bool readable = ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                                    CurrentRun().settings.config.timedif, file) == VARFILE_OK;
    EXPECT_EQ(savable, c.savable) << c.scopes << " scopes, " << c.variables << " variables";
    // Compared with the save check's own answer and not with the table of cases, so a disagreement
    // between save and load shows up by itself.
    EXPECT_EQ(readable, savable) << c.scopes << " scopes, " << c.variables << " variables";
  }
}

// Damaged files: every one is refused, leaves no scopes, and allocates nothing large.
class DamagedFile : public VariableFile {
 protected:
  void SetUp() override {
    VariableFile::SetUp();
    // Remembered before it is lowered, so that TearDown can restore it and later tests do not run
    // under the small bound of 1 << 20 = 1048576 bytes. The base SetUp comes first and installs
    // its trees under the old bound.
    bound_ = AllocationBound();
    SetAllocationBound(1 << 20);
  }
  void TearDown() override {
    SetAllocationBound(bound_);
    VariableFile::TearDown();
  }
  static void ExpectRefused(const std::string& file, const std::string& what) {
    EXPECT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                              CurrentRun().settings.config.timedif, file),
              VARFILE_DAMAGED)
        << what;
    // Scopes already built when the damage is met must go as well, so that no half-loaded session
    // remains.
    EXPECT_EQ(ScopeCount(CurrentRun().vars), 0) << what;
  }

 private:
  std::size_t bound_ = 0;
};

TEST_F(DamagedFile, EveryTruncationIsRefused) {
  // The file gets a table, a function with a parameter and a local, and a second scope, so that
  // the cuts fall inside all of these records.
  Data* t = DataCreateText();
  DataPutIndex(t, 1, 1, std::string(120, 'c'));
  Set("T", t);
  Data* params = DataCreateString("p");
  Data* locals = DataCreateString("q");
  PutFunction(CurrentRun().vars, FunctionCreate("f", params, locals, "body"));
  DataFree(params);
  DataFree(locals);
  PushVariableTable(CurrentRun().vars);
  PutDataLocal(CurrentRun().vars, "L", Str("v"));
  std::string file = Save();
  // The loop stops one byte short of the whole file. A cut within the key or the save time must
  // also count as damage and not as an expired session.
  for (std::size_t length = 0; length < file.size(); ++length)
    ExpectRefused(file.substr(0, length), "cut at " + std::to_string(length));
  // The whole file loads under the same small allocation bound, so the refusals above came from
  // the cuts and not from the bound.
  EXPECT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                            CurrentRun().settings.config.timedif, file),
            VARFILE_OK);
}

TEST_F(DamagedFile, CorruptedRecordsAreRefused) {
  const std::string head = Head();
  const std::string one_var = Int(1) + Int(1);                // one scope holding one variable
  const std::string null_cell = " " + Int(1) + Int(1) + " ";  // text, 1 x 1, null cell
  // A full name field of 100 bytes, so that the fault in the function cases lies in what follows
  // it.
  const std::string fn_name = "F" + std::string(99, '\0');
  const std::string one_fn = Int(1) + Int(0) + Int(1);  // one scope: no variables, one function
  // Cases built on head carry a current time, so the reader gets past the time check and has to
  // refuse the fault itself; with an old time the answer would be VARFILE_EXPIRED. The table of
  // 1000 x 100000 announces 100 million cells with four bytes behind them, whereas 1001 columns
  // and 100001 rows bring all their cells, so there the count itself is the fault. A cell's length
  // includes its NUL: length 3 allows two characters, and "abc" is refused.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short key", "1234"},
      {"save time too long", "12345678" + Int(29) + std::string(29, '1')},
      {"scope count byte out of range", head + "\xff"},
      {"a huge table in a few bytes", head + one_var + Int(1) + "A" + " " + Int(1000) + Int(100000) + "    "},
      {"too many columns", head + one_var + Int(1) + "A" + " " + Int(1001) + Int(1) + std::string(1001, ' ') + " "},
      {"too many rows", head + one_var + Int(1) + "A" + " " + Int(1) + Int(100001) + std::string(100001, ' ') + " "},
      {"name of 100 characters", head + one_var + Int(100) + std::string(100, 'A') + null_cell + Int(0)},
      {"name longer than the bytes", head + one_var + Int(50) + "AB"},
      {"unknown type", head + one_var + Int(1) + "A" + Int(5) + Int(1) + Int(1) + " " + Int(0)},
      {"cell without its NUL", head + one_var + Int(1) + "A" + " " + Int(1) + Int(1) + Int(3) + "abc" + Int(0)},
      {"cell longer than the bytes", head + one_var + Int(1) + "A" + " " + Int(1) + Int(1) + Int(5000) + "ab"},
      {"negative-looking count", head + one_var + Int(1) + "A" + " " + "\x80" + Int(1) + " "},
      {"more variables than present", head + Int(1) + Int(3) + Int(1) + "A" + null_cell + Int(0)},
      {"function name without NUL", head + one_fn + std::string(100, 'F') + Int(0) + Int(0) + Int(0)},
      {"code longer than the bytes", head + one_fn + fn_name + Int(90000) + "code"},
      {"a huge parameter count", head + one_fn + fn_name + Int(0) + Int(kIntStringMax) + Int(2) + std::string(1, '\0')},
      {"parameter without its NUL", head + one_fn + fn_name + Int(0) + Int(1) + Int(2) + "pp" + Int(0)},
      {"parameter name of 100 characters",
       head + one_fn + fn_name + Int(0) + Int(1) + Int(101) + std::string(100, 'p') + std::string(1, '\0') + Int(0)},
      {"digit out of range", head + Int(1) + "~   \x7f "},
  };
  for (const Case& c : cases) ExpectRefused(c.bytes, c.what);
}

// A file of many scopes or variables in few bytes each (a member host's hand-over of a session)
// is damaged: the session would otherwise hold a hundred times the file on every later request.
TEST_F(VariableFile, ScopesAndVariablesCostWhatTheirBytesAllow) {
  // One head serves all the cases, so the files differ in their bodies alone.
  const std::string head = Head();
  // An empty scope takes two bytes, so the two million of the third case fit in about 4 MB.
  auto scopes = [](int count) {
    std::string file = Int(count);
    for (int i = 0; i < count; ++i) file += Int(0) + Int(0);  // no variables, no functions
    return file;
  };
  auto variables = [](int count) {
    std::string file = Int(1) + Int(count);
    const std::string null_cell = " " + Int(1) + Int(1) + " ";  // text, 1 x 1, null cell
    // Six bytes for each variable, two for the name and four for the null cell: ten thousand take
    // 60000 bytes and a million about 6 MB. They all have the name A, which the reader does not
    // refuse, so their number is what decides.
    for (int i = 0; i < count; ++i) file += Int(1) + "A" + null_cell;
    return file + Int(0);
  };
  struct Case {
    const char* what;
    std::string bytes;
    VariableFileStatus status;
  } cases[] = {
      {"a thousand scopes", head + scopes(1000), VARFILE_OK},
      {"one scope more", head + scopes(1001), VARFILE_DAMAGED},
      {"two million empty scopes", head + scopes(2000000), VARFILE_DAMAGED},
      {"ten thousand variables", head + variables(10000), VARFILE_OK},
      {"a million variables of one null cell", head + variables(1000000), VARFILE_DAMAGED},
  };
  for (const Case& c : cases) {
    // Each load replaces what the one before left, so the cases need no clean-up between them.
    EXPECT_EQ(ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                              CurrentRun().settings.config.timedif, c.bytes),
              c.status)
        << c.what;
  }
}

}  // namespace
