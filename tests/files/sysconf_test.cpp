/*
 * Checks how the settings file is read into a two-column table of keys and values and how such a
 * table is written back. SetUp puts the same karvis.conf into a fresh tree and resets the shared
 * run state, which the tests then change to reach the command line, sandbox and failure cases. A
 * successful write replaces karvis.conf, keeps the old text as karvis.bak and carries the password
 * line over from the old file, since reading never shows it. A refused write has to leave the old
 * file as it was.
 */
#include "files/sysconf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "platform/files.h"
#include "settings/config.h"
#include "tests/support/current_file_context.h"
#include "tests/support/temp_tree.h"

namespace {

// Holds 13 settings among comments and a blank line. The odd lines each serve a case: an indented
// comment, a key without a value, and values followed by further words, which reading drops but
// the password line must keep.
const char kConf[] =
    "# written by the setup program\n"
    "DocumentPath /w/public\n"
    "KARVISPrivate /w/private\n"
    "KARVISCache /w/cache\n"
    "  # another comment\n"
    "DomainName example.com\n"
    "UserPassword $6$salt$digest rest\n"
    "Timeout 30\n"
    "BackLimit unlimited\n"
    "\n"
    "ScriptPrefix\n"
    "PortNum 8080 ignored\n"
    "AddWWW Y\n"
    "ServiceType http\n"
    "FromMailAddress a@example.com\n"
    "# end\n"
    "UseRelativePath Y\n";

class SysConf : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run outlives a single test, so settings and the command line flag left by an earlier
    // test are cleared here.
    CurrentRun().settings.config = EngineConfig();
    CurrentRun().settings.config.pathcgi = tree.root();
    RunErrors().doing_command_line = false;
    tree.Write("karvis.conf", kConf);
  }

  // A table of `rows` rows and 2 columns: key0 value0, key1 value1, ...
  static Data* Table(int rows, int cols = 2) {
    // Columns come before rows in DataPutIndex. With three columns, both columns after the first
    // hold the row's value text.
    Data* table = DataCreateText();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) DataPutIndex(table, c, r, (c ? "value" : "Key") + std::to_string(r));
    return table;
  }

  // Frees the table as well as the answer, so a table handed to this method must not be used
  // again.
  std::string Put(Data* table) {
    Data* answer = PutSysConf(CurrentFileContext(), table);
    std::string first = answer->first();
    DataFree(answer);
    DataFree(table);
    return first;
  }

  // Nothing but karvis.conf (and the backup) is left in the CGI directory.
  void ExpectNoTemporaries() {
    for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
      std::string name = entry.path().filename();
      EXPECT_TRUE(name == "karvis.conf" || name == "karvis.bak") << name;
    }
  }

  TempTree tree;
};

TEST_F(SysConf, GetShowsKeysAndFirstWordsWithoutThePassword) {
  Data* table = GetSysConf(CurrentFileContext());
  // These two checks stop the test, because the loop below reads 12 rows of 2 cells and must not
  // run past a smaller table.
  ASSERT_EQ(table->cols, 2);
  // The 13 settings less UserPassword.
  ASSERT_EQ(table->rows, 12);
  const char* expected[][2] = {{"DocumentPath", "/w/public"},
                               {"KARVISPrivate", "/w/private"},
                               {"KARVISCache", "/w/cache"},
                               {"DomainName", "example.com"},
                               {"Timeout", "30"},
                               {"BackLimit", "unlimited"},
                               {"ScriptPrefix", ""},
                               {"PortNum", "8080"},
                               {"AddWWW", "Y"},
                               {"ServiceType", "http"},
                               {"FromMailAddress", "a@example.com"},
                               {"UseRelativePath", "Y"}};
  for (int r = 0; r < 12; ++r) {
    EXPECT_EQ(table->cell(0, r), expected[r][0]);
    EXPECT_EQ(table->cell(1, r), expected[r][1]);
  }
  DataFree(table);
}

TEST_F(SysConf, GetAnswersErrorWithoutAFile) {
  // Gives the first cell and the number of cells: "/1" is a single empty cell, "A/2" is one row
  // with key and value.
  auto first = [] {
    Data* table = GetSysConf(CurrentFileContext());
    std::string cell = table->first();
    int cells = table->rows * table->cols;
    DataFree(table);
    return cell + "/" + std::to_string(cells);
  };
  // A file without settings gives an empty cell, which callers can tell from the ERROR of a
  // missing file.
  tree.Write("karvis.conf", "# nothing\n\n");
  EXPECT_EQ(first(), "/1");
  std::filesystem::remove(tree.Path("karvis.conf"));
  EXPECT_EQ(first(), "ERROR/1");
  RunErrors().doing_command_line = true;
  EXPECT_EQ(first(), "ERROR/1");
  tree.Write("cmd.conf", "A b\n");
  // On the command line the table comes from the file named here, as karvis.conf is gone by now.
  CurrentRun().settings.config.comconffile = tree.Path("cmd.conf");
  EXPECT_EQ(first(), "A/2");
}

TEST_F(SysConf, PutRoundTripKeepsThePasswordAndTheBackup) {
  Data* table = GetSysConf(CurrentFileContext());
  // Writing at row 12 of a 12-row table adds a 13th row; the next line therefore reaches the same
  // row with rows - 1.
  DataPutIndex(table, 0, table->rows, "UserPassword");  // a password row is ignored
  DataPutIndex(table, 1, table->rows - 1, "guessed");
  DataPutIndex(table, 1, 4, "45");  // Timeout
  EXPECT_EQ(Put(table), "TRUE");
  EXPECT_EQ(tree.Read("karvis.bak"), kConf);
  // Comments, blank lines and words after the first value are gone, since the table never held
  // them. The password line moves to the end with its whole text, and the empty ScriptPrefix keeps
  // the blank after its key.
  EXPECT_EQ(tree.Read("karvis.conf"),
            "DocumentPath /w/public\n"
            "KARVISPrivate /w/private\n"
            "KARVISCache /w/cache\n"
            "DomainName example.com\n"
            "Timeout 45\n"
            "BackLimit unlimited\n"
            "ScriptPrefix \n"
            "PortNum 8080\n"
            "AddWWW Y\n"
            "ServiceType http\n"
            "FromMailAddress a@example.com\n"
            "UseRelativePath Y\n"
            "UserPassword $6$salt$digest rest\n");
  ExpectNoTemporaries();
  // Reading the written file back through the settings reader shows that the new Timeout takes
  // effect.
  read_perm_file(CurrentRun().settings.config, CurrentRun().session.pathsys, CurrentRun().errors);
  EXPECT_EQ(CurrentRun().settings.config.timedif, 45);
}

TEST_F(SysConf, PutSkipsRowsWithoutAKey) {
  // Ten rows are enough to be accepted; the nine of the refusal test below are not.
  Data* table = Table(10);
  DataPutIndex(table, 0, 3, "");
  DataPutIndex(table, 1, 5, "");
  EXPECT_EQ(Put(table), "TRUE");
  std::string text = tree.Read("karvis.conf");
  EXPECT_EQ(text.find("value3"), std::string::npos);
  // A row without a value is still written, while row 3 without a key is dropped together with its
  // value.
  EXPECT_NE(text.find("Key5 \n"), std::string::npos);
  EXPECT_NE(text.find("UserPassword $6$salt$digest rest\n"), std::string::npos);
}

TEST_F(SysConf, PutRefusesAndLeavesTheFile) {
  struct Case {
    const char* what;
    Data* table;
  } cases[] = {
      {"9 rows", Table(9)},
      {"3 columns", Table(10, 3)},
      {"a line feed in a value",
       [] {
         Data* t = Table(10);
         // Written as it stands, this value would add a line of its own that sets Timeout to 1.
         DataPutIndex(t, 1, 2, "x\nTimeout 1");
         return t;
       }()},
      {"a carriage return in a key",
       [] {
         Data* t = Table(10);
         DataPutIndex(t, 0, 9, "Key\rTimeout");
         return t;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Put(c.table), "ERROR");
    EXPECT_EQ(tree.Read("karvis.conf"), kConf);
    // A missing backup shows that the table is refused before the old file is copied.
    EXPECT_FALSE(tree.Exists("karvis.bak"));
    ExpectNoTemporaries();
  }
  Data* answer = PutSysConf(CurrentFileContext(), nullptr);
  EXPECT_EQ(answer->first(), "ERROR");
  DataFree(answer);
}

TEST_F(SysConf, PutRefusesOnTheCommandLineAndInASandbox) {
  RunErrors().doing_command_line = true;
  EXPECT_EQ(Put(Table(10)), "ERROR");
  // The flag is cleared so that the sandbox alone accounts for the refusals that follow.
  RunErrors().doing_command_line = false;
  SandboxStart(CurrentRun().files, nullptr, nullptr);
  EXPECT_EQ(Put(Table(10)), "ERROR");
  Data* table = GetSysConf(CurrentFileContext());
  EXPECT_EQ(table->first(), "ERROR");
  DataFree(table);
  EXPECT_EQ(tree.Read("karvis.conf"), kConf);
}

TEST_F(SysConf, AFailedWriteLeavesAWorkingFile) {
  // A directory where the new file is written makes the write fail.
  std::filesystem::create_directory(TemporaryNameBeside(tree.Path("karvis.conf")));
  EXPECT_EQ(Put(Table(10)), "ERROR");
  EXPECT_EQ(tree.Read("karvis.conf"), kConf);
}

}  // namespace
