/*
 * Tests how the links on a page are kept so that a later request can find them. AddBranch collects
 * links in branch_list, and SaveHistoryAndDataFiles writes them as records to 5.b, adds their
 * place to the index 5.a and, if asked, saves the variables in 5.v. Then get_ifileln finds a
 * record by its code and the page view's number, leaving it in session.ifileln.
 * MakeNewSessionFiles has to run before a save. The last tests make saves fail and check what is
 * left on disk.
 */
#include "engine/history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/data.h"
#include "core/variables.h"
#include "engine/file_type.h"
#include "engine/session_lock.h"
#include "language/run.h"
#include "settings/config.h"
#include "tests/engine/session_fixture.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/test_services.h"

namespace {

TEST(LinkScrambling, IsItsOwnInverseAndKeepsEveryRecordOnOneLine) {
  // Every byte a record's line may hold: NUL and the line feed are left out, and scrambling must
  // not produce them either.
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '\n') all.push_back(static_cast<char>(b));
  for (std::string key : {"example.com", "a", "www.example.org", ""}) {
    for (std::size_t shift = 0; shift < 9; ++shift) {
      // Rotating the line sets each byte against nine different positions of the key.
      std::string line = all.substr(shift) + all.substr(0, shift);
      std::string scrambled = line;
      ScrambleLinkRecord(scrambled, key);
      EXPECT_EQ(scrambled.find('\n'), std::string::npos) << key;
      EXPECT_EQ(scrambled.find('\0'), std::string::npos) << key;
      std::string back = scrambled;
      ScrambleLinkRecord(back, key);
      EXPECT_EQ(back, line) << key;
    }
  }
}

TEST(LinkScrambling, AnotherKeyMakesTheRecordUnreadable) {
  std::string record = LinkRecord({12, 3456, 1, "/shop/list.html", "", "", ""}, 0, "");
  std::string scrambled = record;
  ScrambleLinkRecord(scrambled, "example.com");
  EXPECT_NE(scrambled, record);
  // A key that merely ends in the right one does not give the record back either.
  for (const char* other : {"example.org", "shop.example.com", "casetest"}) {
    std::string read = scrambled;
    ScrambleLinkRecord(read, other);
    EXPECT_NE(read, record) << other;
  }
}

TEST(LinkRecord, FieldsInTheirOrder) {
  BranchStruct branch{7, 12345, 2, "/shop/list.html", "COLOR", "red", "summary"};
  // The code is the first two numbers written together, 7 and 12345. The text is split after \x04
  // wherever a hexadecimal digit follows, because "\x04C" would be read as one longer escape.
  EXPECT_EQ(LinkRecord(branch, 412, "a|b|c"),
            "712345\x04/shop/list.html\x04"
            "COLOR\x04red\x04summary\x04"
            "412\x04"
            "2\x04"
            "a|b|c");
  // Empty fields keep their separators, so the position of each later field does not change.
  EXPECT_EQ(LinkRecord({1, 2, 1, "x.html", "", "", ""}, 0, ""),
            "12\x04x.html\x04\x04\x04\x04"
            "0\x04"
            "1\x04");
}

TEST(FileType, ByTheLastDotBeforeTheFirstBlank) {
  // Type 1 is a page, 2 a name without a dot, 3 a map and 4 anything else. In "dir.v2/summary" the
  // last dot is in the folder, which gives 4; "over lay.html" is cut at the blank to "over", which
  // gives 2.
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"page.html", 1}, {"a.HTM", 1},          {"x.shtml", 1},
               {"summary", 2},   {"dir.v2/summary", 4}, {"nav.map", 3},
               {"pic.gif", 4},   {"a.b.html", 1},       {"page.html some.gif text", 1},
               {"x.txt", 4},     {"over lay.html", 2}};
  for (const Case& c : cases) EXPECT_EQ(getfiletype(c.name), c.type) << c.name;
}

class History : public SessionFixture {};

TEST_F(History, AddBranchTakesTheArgumentAfterTheTarget) {
  // A separator after the target introduces a name and, after another separator, its value. Plain
  // text after the blank is stored under #arg instead, and a name alone gets an empty value.
  AddBranch(CurrentRun(), 1, 11,
            "page.html \x04"
            "COLOR\x04red");
  AddBranch(CurrentRun(), 2, 22, "page.html some text");
  AddBranch(CurrentRun(), 3, 33,
            "page.html \x04"
            "NAME");
  AddBranch(CurrentRun(), 4, 44, "other.html");
  AddBranch(CurrentRun(), 5, 55,
            "bad\nname.html \x04"
            "A\rB\x04line\none");
  ASSERT_EQ(engine.links.branch_list.size(), 5u);
  EXPECT_EQ(engine.links.branch_list[0].filename, "page.html");
  EXPECT_EQ(engine.links.branch_list[0].argname, "COLOR");
  EXPECT_EQ(engine.links.branch_list[0].argval, "red");
  EXPECT_EQ(engine.links.branch_list[0].filetype, 1);
  EXPECT_EQ(engine.links.branch_list[1].argname, "#arg");
  EXPECT_EQ(engine.links.branch_list[1].argval, "some text");
  EXPECT_EQ(engine.links.branch_list[2].argname, "NAME");
  EXPECT_EQ(engine.links.branch_list[2].argval, "");
  EXPECT_EQ(engine.links.branch_list[3].argname, "");
  // Text from the page never breaks a record's line; an argument's value is kept whole, as the
  // record keeps it (see ArgumentValuesOfEveryByteComeBack).
  EXPECT_EQ(engine.links.branch_list[4].filename, "bad name.html");
  EXPECT_EQ(engine.links.branch_list[4].argname, "A B");
  EXPECT_EQ(engine.links.branch_list[4].argval, "line\none");
}

// A value holding the separator, a line end or NUL is kept behind a carriage return with those
// bytes (and '%') as %XX, and comes back whole; any other value is written as it is.
TEST_F(History, ArgumentValuesOfEveryByteComeBack) {
  MakeNewSessionFiles();
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  // The second value only looks like an escape and must not be decoded on the way back, and the
  // third is the marker itself.
  const std::string values[] = {every, "a%0Ab", "\r", "%", "plain % value"};
  long code = 1;
  // The text is joined as a std::string, so a NUL in the value does not cut it short. The codes
  // run from 17 to 57.
  for (const std::string& value : values)
    AddBranch(CurrentRun(), code++, 7, std::string("page.html \x04V\x04") + value);
  SaveHistoryAndDataFiles(CurrentRun(), 0);
  code = 1;
  for (const std::string& value : values) {
    ASSERT_EQ(get_ifileln(CurrentRun(), std::to_string(code++) + "7", session.sessionnumber), 0);
    EXPECT_EQ(DecodeLinkRecord(session.ifileln).argvalue, value);
  }
  ASSERT_EQ(get_ifileln(CurrentRun(), "57", session.sessionnumber), 0);
  EXPECT_NE(session.ifileln.find("\x04plain % value\x04"), std::string::npos);
}

TEST_F(History, AnOverlayLinkRecordsTheCurrentPage) {
  // A target without a dot names an overlay, not a page, so the record takes its file name from
  // the current page with the private or public root removed.
  session.ifile = CurrentRun().settings.config.pathhtml + "/shop/list.html";
  AddBranch(CurrentRun(), 1, 2, "summary");
  session.ifile = CurrentRun().settings.config.physicalpathpublic + "/pub.html";
  AddBranch(CurrentRun(), 1, 3, "more");
  ASSERT_EQ(engine.links.branch_list.size(), 2u);
  EXPECT_EQ(engine.links.branch_list[0].filename, "/shop/list.html");
  EXPECT_EQ(engine.links.branch_list[0].overlay, "summary");
  EXPECT_EQ(engine.links.branch_list[0].filetype, 2);
  EXPECT_EQ(engine.links.branch_list[1].filename, "/pub.html");
}

TEST_F(History, SavedLinksAreFoundByTheirCode) {
  MakeNewSessionFiles();
  // Appears in every record below, between the overlay and the file type.
  session.inputindex = 77;
  AddBranch(CurrentRun(), 1, 4321, "a.html");
  AddBranch(CurrentRun(), 2, 99,
            "b.html \x04X\x04"
            "1");
  AddBranch(CurrentRun(), 3, 5, "summary");
  // The 1 is a position in branch_list counted from 0, so the form's names go with the second
  // link, code 299.
  engine.links.formlist.push_back({"name|email", 1});
  SaveHistoryAndDataFiles(CurrentRun(), 0);
  // Saving empties the list, so the links must be added again before another save.
  EXPECT_TRUE(engine.links.branch_list.empty());
  std::string b = tree.Read("cache/00/5.b");
  std::string index = tree.Read("cache/00/5.a");
  // The index begins with 8 characters, followed by 12 bytes for each page view: the offset in
  // 5.b, the length and the number of records.
  EXPECT_EQ(index, "12345678" + Int32(0) + Int32(static_cast<long>(b.size())) + Int32(3));
  ASSERT_EQ(get_ifileln(CurrentRun(), "14321", session.sessionnumber), 0);
  EXPECT_EQ(session.ifileln,
            "14321\x04"
            "a.html\x04\x04\x04\x04"
            "77\x04"
            "1\x04");
  ASSERT_EQ(get_ifileln(CurrentRun(), "299", session.sessionnumber), 0);
  EXPECT_EQ(session.ifileln,
            "299\x04"
            "b.html\x04X\x04"
            "1\x04\x04"
            "77\x04"
            "1\x04name|email");
  ASSERT_EQ(get_ifileln(CurrentRun(), "35", session.sessionnumber), 0);
  EXPECT_EQ(session.ifileln.substr(0, 3), "35\x04");
  // Beginnings of the codes 35 and 14321 are not enough; the whole code has to match.
  EXPECT_EQ(get_ifileln(CurrentRun(), "3", session.sessionnumber), 12);
  EXPECT_EQ(get_ifileln(CurrentRun(), "143", session.sessionnumber), 12);
  EXPECT_EQ(get_ifileln(CurrentRun(), "", session.sessionnumber), 12);
}

TEST_F(History, TheNextPageViewAppendsItsRecords) {
  MakeNewSessionFiles();
  AddBranch(CurrentRun(), 1, 1, "a.html");
  SaveHistoryAndDataFiles(CurrentRun(), 0);
  long first_length = static_cast<long>(tree.Read("cache/00/5.b").size());
  // Page view 2, reserved as a resumed run reserves it.
  std::string index = tree.Read("cache/00/5.a");
  long reserved = static_cast<long>(index.size());
  // Until the save fills it in, the entry holds the size of the index, here 20, in all three
  // places. The save has to overwrite those 12 bytes and not add more, so the index ends at 32.
  tree.Write("cache/00/5.a", index + Int32(reserved) + Int32(reserved) + Int32(reserved));
  session.sessionnumber = 2;
  AddBranch(CurrentRun(), 1, 1, "second.html");
  SaveHistoryAndDataFiles(CurrentRun(), 0);
  index = tree.Read("cache/00/5.a");
  ASSERT_EQ(index.size(), 32u);
  // The second view's entry starts at byte 20, and its records begin where the first view's end.
  EXPECT_EQ(index.substr(20, 4), Int32(first_length));
  ASSERT_EQ(get_ifileln(CurrentRun(), "11", session.sessionnumber), 0);
  EXPECT_EQ(session.ifileln.substr(0, 14), "11\x04second.html");
  // Both views have a link with code 11; the page view's number decides which one is found.
  session.sessionnumber = 1;
  ASSERT_EQ(get_ifileln(CurrentRun(), "11", session.sessionnumber), 0);
  EXPECT_EQ(session.ifileln.substr(0, 9),
            "11\x04"
            "a.html");
}

TEST_F(History, LookupErrorsByNumber) {
  MakeNewSessionFiles();
  // A page without links: length and count 0, so no code of it matches.
  SaveHistoryAndDataFiles(CurrentRun(), 0);
  EXPECT_EQ(tree.Read("cache/00/5.a"), "12345678" + Int32(0) + Int32(0) + Int32(0));
  EXPECT_EQ(get_ifileln(CurrentRun(), "11", session.sessionnumber), 5);
  session.sessionnumber = 2;
  // The index has no entry for a second view.
  EXPECT_EQ(get_ifileln(CurrentRun(), "11", session.sessionnumber), 2);
  // In turn: an offset too large or negative, a length too large, a count too large or zero, a
  // length of 40 when the file has 26 bytes, and a largest allowed count whose 10 bytes hold no
  // line end.
  struct Case {
    long offset, length, count;
    int error;
  } cases[] = {{1000001, 10, 1, 3}, {-1, 10, 1, 3}, {0, 10000001, 1, 5},         {0, 10, kMaxRecordCount + 1, 7},
               {0, 10, 0, 7},       {0, 40, 2, 11}, {0, 10, kMaxRecordCount, 11}};
  session.sessionnumber = 1;
  tree.Write("cache/00/5.b", "short line without its end");
  for (const Case& c : cases) {
    tree.Write("cache/00/5.a", "12345678" + Int32(c.offset) + Int32(c.length) + Int32(c.count));
    EXPECT_EQ(get_ifileln(CurrentRun(), "11", session.sessionnumber), c.error)
        << c.offset << " " << c.length << " " << c.count;
  }
  // The entry stops after 8 of its 12 bytes.
  tree.Write("cache/00/5.a", "12345678" + Int32(0) + Int32(5));
  EXPECT_EQ(get_ifileln(CurrentRun(), "11", session.sessionnumber), 6);
  // With a sound index, the data file that cannot be opened is what the lookup reports.
  std::remove(session.sessiondata.c_str());
  tree.Write("cache/00/5.a", "12345678" + Int32(0) + Int32(5) + Int32(1));
  EXPECT_EQ(get_ifileln(CurrentRun(), "11", session.sessionnumber), 8);
}

TEST_F(History, SavingTheVariablesReplacesTheFileWhole) {
  MakeNewSessionFiles();
  EnginePutData(CurrentRun().vars, "COLOR", DataCreateString("red"));
  tree.Write("cache/00/5.v", "old contents");
  SaveHistoryAndDataFiles(CurrentRun(), 1);
  std::string v = tree.Read("cache/00/5.v");
  EXPECT_EQ(v.substr(0, 8), "12345678");
  EXPECT_NE(v.find("red"), std::string::npos);
  // The name 5.temp must not be left over after a save.
  EXPECT_FALSE(tree.Exists("cache/00/5.temp"));
  // Saving also gives up the variable tables, so no variable can be read after it.
  EXPECT_EQ(ScopeCount(CurrentRun().vars), 0);
}

// A save its reader would refuse writes nothing: the history and the variables stay as they were.
TEST_F(History, ARefusedSaveLeavesEverySessionFile) {
  MakeNewSessionFiles();
  tree.Write("cache/00/5.v", "old contents");
  // Read before the save is tried, to compare with afterwards.
  const std::string a = tree.Read("cache/00/5.a"), b = tree.Read("cache/00/5.b");
  AddBranch(CurrentRun(), 1, 1, "next.html");
  // The value below is one byte over this limit.
  CurrentRun().settings.config.sessionvaluelimit = 1000;
  EnginePutData(CurrentRun().vars, "BIG", DataCreateString(std::string(1001, 'b')));
  EXPECT_FATAL(SaveHistoryAndDataFiles(CurrentRun(), 1),
               "Variable BIG holds 1001 bytes, more than the 1000 a session can keep");
  CurrentRun().settings.config.sessionvaluelimit = kDefaultSessionValueLimit;
  EXPECT_EQ(tree.Read("cache/00/5.a"), a);
  EXPECT_EQ(tree.Read("cache/00/5.b"), b);
  EXPECT_EQ(tree.Read("cache/00/5.v"), "old contents");
}

// Link records longer than a lookup reads are refused before anything is written: none of them
// could be found again.
TEST_F(History, LinkRecordsPastTheLookupsBoundAreRefused) {
  MakeNewSessionFiles();
  tree.Write("cache/00/5.v", "old contents");
  const std::string a = tree.Read("cache/00/5.a"), b = tree.Read("cache/00/5.b");
  const std::string link = "next.html \x04V\x04" + std::string(990, 'v');
  // Each record is longer than 1000 bytes, 990 of them the value, so this many together exceed
  // kMaxRecordLength whatever it is set to.
  for (long n = 0; n < kMaxRecordLength / 1000 + 1; ++n) AddBranch(CurrentRun(), n, 1, link);
  EXPECT_FATAL(SaveHistoryAndDataFiles(CurrentRun(), 1), "bytes of link records a page can keep");
  EXPECT_EQ(tree.Read("cache/00/5.a"), a);
  EXPECT_EQ(tree.Read("cache/00/5.b"), b);
  EXPECT_EQ(tree.Read("cache/00/5.v"), "old contents");
}

TEST_F(History, LogoutDeletesTheHistoryAndTheVariables) {
  MakeNewSessionFiles();
  tree.Write("cache/00/5.v", "vars");
  // This variable turns the save into a deletion. Of the session's files checked here only 5.c
  // stays.
  EnginePutData(CurrentRun().vars, "KARVIS.LOGOUT", DataCreateString("yes"));
  SaveOrDeleteSessionFiles(CurrentRun(), {});
  EXPECT_FALSE(tree.Exists("cache/00/5.a"));
  EXPECT_FALSE(tree.Exists("cache/00/5.b"));
  EXPECT_FALSE(tree.Exists("cache/00/5.v"));
  EXPECT_EQ(tree.Read("cache/00/5.c"), "0");
}

TEST_F(History, AMissingHistoryFileEndsTheSave) {
  MakeNewSessionFiles();
  std::remove(session.sessionheader.c_str());
  EXPECT_FATAL(SaveHistoryAndDataFiles(CurrentRun(), 0), "Can't ReOpen Session Header File");
  MakeNewSessionFiles();
  // 5.d is the name the history lock has while held, so one left by the failed save above must not
  // disturb the next.
  std::remove((session.pathsys + "/5.d").c_str());
  std::remove(session.sessiondata.c_str());
  EXPECT_FATAL(SaveHistoryAndDataFiles(CurrentRun(), 0), "Can't ReOpen Session Data File");
}

// A save that fails ends the run with every lock it held released: the history lock it was
// writing under as well as the session lock.
TEST_F(History, AFailedSaveReleasesTheRunsLocks) {
  MakeNewSessionFiles();
  tree.Write("cache/00/5.opn", "");
  std::remove(session.sessiondata.c_str());
  // /dev/full opens normally but refuses each write for lack of space, so the failure comes while
  // the history lock is already held.
  ASSERT_EQ(symlink("/dev/full", session.sessiondata.c_str()), 0);
  AddBranch(CurrentRun(), 1, 1, "next.html");
  // The session lock is taken first and the save then takes the history lock, so both are held
  // when the write fails.
  EXPECT_FATAL(
      {
        CurrentTestServices().releases_locks = true;
        loclck(engine.lock, CurrentRun().session);
        SaveHistoryAndDataFiles(CurrentRun(), 0);
      },
      "Error Writing Session File");
  // 5.c and 5.opn are the names of the free locks, 5.d and 5.lck those of the held ones.
  EXPECT_TRUE(tree.Exists("cache/00/5.c"));
  EXPECT_FALSE(tree.Exists("cache/00/5.d"));
  EXPECT_TRUE(tree.Exists("cache/00/5.opn"));
  EXPECT_FALSE(tree.Exists("cache/00/5.lck"));
}

}  // namespace
