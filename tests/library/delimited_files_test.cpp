/*
 * Exercises reading and writing of delimited text with files in a temporary directory.
 * GetCDTableNew, GetRow and GetFile turn bytes into a table or text, and PutOrAppFile turns a
 * table back into bytes; both directions share one form of specification string. Failures show in
 * the returned value, the run's error message and system.filestatus. Message and status persist
 * between calls, so several tests set them to another value before the call they check. The tests
 * free the values the library returns.
 */
#include "library/delimited_files.h"
#include "language/run.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "library/delimited_reader.h"
#include "library/delimited_writer.h"
#include "library/file_status.h"
#include "tests/support/child_run.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// cell takes the column before the row, the reverse of Rows, which is indexed by row first.
Rows RowsOf(const Data* t) {
  Rows rows(static_cast<std::size_t>(t->rows));
  for (int r = 0; r < t->rows; ++r)
    for (int c = 0; c < t->cols; ++c) rows[static_cast<std::size_t>(r)].push_back(t->cell(c, r));
  return rows;
}

Data* TableOf(const Rows& rows) {
  Data* t = DataCreateText();
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      DataPutIndex(t, static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  return t;
}

// Lays the strings out as columns of one row, the shape in which GetRow receives its line numbers.
Data* List(std::vector<std::string> cells) {
  Data* t = DataCreateText();
  for (std::size_t i = 0; i < cells.size(); ++i) DataPutIndex(t, static_cast<int>(i), 0, cells[i]);
  return t;
}

class DelimitedFiles : public ::testing::Test {
 protected:
  // File status is a variable, so the table is pushed before any call sets or reads it, and
  // TearDown drops it again.
  void SetUp() override {
    PushVariableTable(CurrentRun().vars);
    RunErrors().doing_command_line = false;
    RunErrors().debug = 0;
  }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }
  // system.filestatus as the page sees it.
  static std::string Status() { return GetData(CurrentRun().vars, "system.filestatus")->first(); }
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = dir / name;
    WriteBytes(path, bytes);
    return path;
  }
  TempDir dir;
};

}  // namespace

TEST_F(DelimitedFiles, ReadsTables) {
  struct Case {
    const char* name;
    std::string bytes;
    // Up to three characters: separator, bound, escape. Empty text means comma, double quote and
    // caret. A blank in the second or third place turns that role off, and a blank separator
    // splits nothing.
    const char* ts;
    Rows rows;
  };
  // A quote opens a bounded field only at the field's start, and closes it only when blanks, a
  // separator or the record's end follow, so "a" b" keeps its inner quote. The caret is dropped
  // only before a special character: c^^d becomes c^d while e^x stays. Doubled quotes are not
  // folded into one. Short rows are padded with empty cells to the width of the widest.
  const Case cases[] = {
      {"quoted comma", "a,\"b,c\"\nd\n", "", {{"a", "b,c"}, {"d", ""}}},
      {"quoted line break", "\"x\ny\",z\n", "", {{"x\ny", "z"}}},
      {"empty lines skipped", "\n\na,b\n\n\n\"c\"\n", "", {{"a", "b"}, {"c", ""}}},
      {"escapes", "a^,b,c^^d,e^x,^\"q\n", "", {{"a,b", "c^d", "e^x", "\"q"}}},
      {"CR LF", "a,b\r\nc,d\r\n", "", {{"a", "b"}, {"c", "d"}}},
      {"CR LF inside quotes", "\"x\r\ny\"\r\n", "", {{"x\ny"}}},
      {"doubled quote stays doubled", "\"a\"\"b\"\n", "", {{"a\"\"b"}}},
      {"blanks after closing quote", "\"a\"  \n\"b\" \t", "", {{"a"}, {"b"}}},
      {"closing quote inside", "\"a\" b\",c\n", "", {{"a\" b", "c"}}},
      {"quote inside a field", "a\"b,c\n", "", {{"a\"b", "c"}}},
      {"empty fields", ",\na,,b,\n", "", {{"", "", "", ""}, {"a", "", "b", ""}}},
      {"trailing separator at the end", "a,b,", "", {{"a", "b", ""}}},
      {"ragged rows", "a\nb,c,d\n", "", {{"a", "", ""}, {"b", "c", "d"}}},
      {"character 26 ends the file",
       "a,b\n\x1a"
       "c,d\n",
       "",
       {{"a", "b"}}},
      {"character 26 ends a record",
       "a,b\x1a"
       "c,d\n",
       "",
       {{"a", "b"}}},
      {"bar separator", "a|b,c\n", "|", {{"a", "b,c"}}},
      {"blank separator", "a b,c\nd\n", " ", {{"a b,c"}, {"d"}}},
      {"tab separator", "a\tb\n", "\t", {{"a", "b"}}},
      {"bounds", "\"a\"|\"b\"\n\"c\"|\"\"\n", "|\"\\", {{"a", "b"}, {"c", ""}}},
      {"bounds with escapes", "\"a\\\"b\"|\"c\\\\d\"|\"e\\f\"\n", "|\"\\", {{"a\"b", "c\\d", "e\\f"}}},
      {"separator inside bounds", "'a|b'|'c'\n", "|'", {{"a|b", "c"}}},
      {"bounds, last record ends with separator", "\"a\"|\"b\"|", "|\"\\", {{"a", "b", ""}}},
      {"no escape", "a^,b\n", ",  ", {{"a^", "b"}}},
      {"escape that is the separator", "a^b\n", "^", {{"a", "b"}}},
  };
  for (const Case& c : cases) {
    SetErrmsg(RunErrors(), "");
    Data* t = GetCDTableNew(CurrentRun().vars, CurrentRun().errors, File("t.csv", c.bytes), c.ts, nullptr, 1);
    EXPECT_EQ(RowsOf(t), c.rows) << c.name;
    EXPECT_EQ(RunErrors().errmsg, "") << c.name;
    DataFree(t);
  }
}

// Where the two dialects agree (comma, double quote, '^' escaping only special characters,
// no doubled quotes), Python's csv reader must see the same records.
TEST_F(DelimitedFiles, AgreesWithPythonCsv) {
  if (std::system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "python3 not available";
  // Rows within one file have equal field counts, because the table reader pads short rows and
  // Python's reader does not.
  std::vector<std::string> files = {
      "name,age,city\n\"Smith, John\",42,\"New\nYork\"\n,,\n\"\",x,\n",
      "a^,b,\"c^\"d^^\",e,i\r\nf,g,h,\"\"\r\n\n\nlast,1,2,3\n",
      "x\"y,z\n\"q\",w\n",
  };
  // And what the writer makes of awkward cells.
  const char alphabet[] = {'a', ',', '"', '\n', ' ', '^', '|'};
  unsigned seed = 7;
  // The fixed seed makes the sequence repeat on every run, so a failing cell can be produced
  // again.
  auto next = [&seed] { return ((seed = seed * 1103515245u + 12345u) >> 16) % sizeof alphabet; };
  Data* random = DataCreateText();
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 5; ++c) {
      std::string cell;
      for (int n = 0; n < (r + c) % 9; ++n) cell += alphabet[next()];
      DataPutIndex(random, c, r, cell);
    }
  files.push_back(DelimitedText(random, nullptr, nullptr));
  DataFree(random);
  // Each record becomes one line of hexadecimal cells, with - for an empty one, so commas and line
  // breaks inside cells cannot blur the comparison. Opening with newline='' leaves CR LF to the
  // csv module, and empty rows are dropped because the table reader skips empty lines.
  const char* script =
      "import csv,sys\n"
      "for name in sys.argv[1:]:\n"
      "  with open(name, newline='') as f:\n"
      "    for row in csv.reader(f, delimiter=',', quotechar='\"', escapechar='^', doublequote=False):\n"
      "      if row: print(' '.join(x.encode().hex() or '-' for x in row))\n"
      "  print('=')\n";
  std::string command = "python3 " + File("reader.py", script);
  std::string got;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string path = File("py" + std::to_string(i) + ".csv", files[i]);
    command += " " + path;
    Data* t = GetCDTableNew(CurrentRun().vars, CurrentRun().errors, path, "", nullptr, 1);
    for (const auto& row : RowsOf(t)) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        std::string hex;
        for (unsigned char ch : row[c]) hex += "0123456789abcdef"[ch >> 4], hex += "0123456789abcdef"[ch & 15];
        got += (c ? " " : "") + (hex.empty() ? std::string("-") : hex);
      }
      got += "\n";
    }
    got += "=\n";
    DataFree(t);
  }
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string expected;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) expected.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(got, expected);
}

TEST_F(DelimitedFiles, NoRecordIsEmptyText) {
  // Three ways to hold no record: no bytes, nothing but line ends, and character 26 before the
  // first field.
  for (const char* bytes : {"", "\n\n\r\n",
                            "\x1a"
                            "a,b\n"}) {
    Data* t = GetCDTableNew(CurrentRun().vars, CurrentRun().errors, File("t.csv", bytes), "", nullptr, 1);
    EXPECT_EQ(DataIsEmpty(t), 1);
    DataFree(t);
  }
}

TEST_F(DelimitedFiles, ReaderMessagesCarryTheLineNumber) {
  struct Case {
    std::string bytes;
    const char* ts;
    const char* message;
  };
  // Naming a bound in the specification makes it compulsory, so a bare c is refused, whereas the
  // default specification accepts unquoted fields. The last text has 1001 commas and would need
  // 1002 fields.
  const Case cases[] = {
      {"\"a\"|\"b\"\nc|\"d\"\n", "|\"\\", "Field does not start with \" (line 2)"},
      {"a,b\n\"c,d\n", "", "Import file ends inside bounded field (line 2)"},
      {"\"a\"|\"b\n", "|\"", "Import file ends inside bounded field (line 1)"},
      {"a\nb\nc^", "", "Import file ended after escape character (line 3)"},
      {std::string(1001, ','), "", "Too many fields in input file. Maximum is 1000 (line 1)"},
  };
  for (const Case& c : cases) {
    // Starts as TRUE so that FALSE afterwards must come from this read.
    SetFileStatus(CurrentRun().vars, true);
    Data* t = GetCDTableNew(CurrentRun().vars, CurrentRun().errors, File("t.csv", c.bytes), c.ts, nullptr, 1);
    EXPECT_EQ(DataIsError(t), 1) << c.message;
    EXPECT_EQ(RunErrors().errmsg, c.message);
    EXPECT_EQ(Status(), "FALSE");
    DataFree(t);
  }
  // The bounds of a record, given by the caller.
  std::string bytes = "ab,c\nabcd\n";
  // The stream reads from the string's own memory, which must therefore outlive it. Calling
  // fgetline directly allows limits of a few characters or fields, so short records can exceed
  // them.
  std::FILE* file = ::fmemopen(bytes.data(), bytes.size(), "r");
  RecordSource source(file, true);
  std::vector<std::string> fields;
  SetErrmsg(RunErrors(), "");
  EXPECT_FALSE(fgetline(CurrentRun().errors, source, 3, 1, fields, ',', kNoChar, '^', 1));
  EXPECT_EQ(RunErrors().errmsg, "Too many fields in input file. Maximum is 1 (line 1)");
  SetErrmsg(RunErrors(), "");
  EXPECT_FALSE(fgetline(CurrentRun().errors, source, 3, 2, fields, ',', kNoChar, '^', 10));
  EXPECT_EQ(RunErrors().errmsg, "Import file line too long. Maximum is 3 characters (line 2)");
  std::fclose(file);
}

TEST_F(DelimitedFiles, MissingFileOrSpecification) {
  Data* t = GetCDTableNew(CurrentRun().vars, CurrentRun().errors, dir / "missing.csv", "", nullptr, 1);
  EXPECT_EQ(DataIsError(t), 1);
  EXPECT_EQ(RunErrors().errmsg, "error opening input file " + (dir / "missing.csv"));
  EXPECT_EQ(Status(), "FALSE");
  DataFree(t);
  SetFileStatus(CurrentRun().vars, true);
  // Empty text selects the default specification, but a null one is an error even though the file
  // exists.
  t = GetCDTableNew(CurrentRun().vars, CurrentRun().errors, File("t.csv", "a\n"), nullptr, nullptr, 1);
  EXPECT_EQ(DataIsError(t), 1);
  EXPECT_EQ(Status(), "FALSE");
  DataFree(t);
}

TEST_F(DelimitedFiles, RowLists) {
  std::string three = File("three.txt", "l1\r\nl2\nl3\n");
  std::string one = File("one.txt", "only\n");
  struct Case {
    const std::string* file;
    std::vector<std::string> list;
    const char* text;  // without TS=
    Rows rows;         // with TS=
  };
  const Case cases[] = {
      {&three, {"3", "1", "3"}, "l1\r\nl3\nl3\n", {{"l1"}, {"l3"}, {"l3"}}},
      {&three, {"x", "0", "1.5", "-1", "2.0", ""}, "l2\n", {{"l2"}}},
      {&three, {"2", "9"}, "ERROR", {{"l2"}}},
      {&one, {"2"}, "ERROR", {{""}}},
      {&three, {"abc"}, "", {{""}}},
  };
  for (const Case& c : cases) {
    Data* list = List(c.list);
    Data* text = GetRow(CurrentRun().vars, CurrentRun().errors, *c.file, list, nullptr);
    EXPECT_EQ(text->first(), c.text) << c.list[0];
    Data* table = GetRow(CurrentRun().vars, CurrentRun().errors, *c.file, list, ",");
    EXPECT_EQ(RowsOf(table), c.rows) << c.list[0];
    for (Data* d : {list, text, table}) DataFree(d);
  }
  Data* list = List({"1"});
  Data* missing = GetRow(CurrentRun().vars, CurrentRun().errors, dir / "none.txt", list, nullptr);
  EXPECT_EQ(DataIsError(missing), 1);
  DataFree(missing);
  DataFree(list);
}

TEST_F(DelimitedFiles, LongLinesCountAsSeveral) {
  std::string path = File("long.txt", std::string(100000, 'x') + "\nnext\n");
  Data* list = List({"2", "3"});
  Data* text = GetRow(CurrentRun().vars, CurrentRun().errors, path, list, nullptr);
  EXPECT_EQ(text->first(), "x\nnext\n");
  DataFree(text);
  DataFree(list);
}

TEST_F(DelimitedFiles, WholeFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
    const char* status;
  };
  // The inputs holding zero bytes give their length explicitly, because a string built from the
  // literal alone would stop at the first zero.
  const Case cases[] = {
      {"text", "line 1\r\nline 2\n", "line 1\r\nline 2\n", "TRUE"},
      {"up to the first zero byte", std::string("ab\0cd", 5), "ab", "TRUE"},
      {"empty", "", "", "TRUE"},
      {"encoded page", std::string("\x00\x01\x00\x00rest", 8), "ERROR", "FALSE"},
  };
  for (const Case& c : cases) {
    Data* name = DataCreateString(File("w.txt", c.bytes));
    Data* t = GetFile(CurrentRun().vars, CurrentRun().errors, name, nullptr);
    EXPECT_EQ(t->first(), c.text) << c.name;
    EXPECT_EQ(Status(), c.status) << c.name;
    DataFree(t);
    DataFree(name);
  }
  for (const std::string& path : {dir / "missing.txt", dir.path.string()}) {
    Data* name = DataCreateString(path);
    Data* t = GetFile(CurrentRun().vars, CurrentRun().errors, name, nullptr);
    EXPECT_EQ(DataIsError(t), 1);
    EXPECT_EQ(Status(), "FALSE");
    EXPECT_EQ(RunErrors().errmsg, "File <b>" + path + "</b> Not Found.");
    DataFree(t);
    DataFree(name);
  }
  Data* name = DataCreateString(File("c.csv", "a,b\n"));
  Data* t = GetFile(CurrentRun().vars, CurrentRun().errors, name, ",");
  EXPECT_EQ(RowsOf(t), (Rows{{"a", "b"}}));
  DataFree(t);
  DataFree(name);
}

TEST_F(DelimitedFiles, WritesAndAppends) {
  struct Case {
    const char* name;
    Rows value;
    const char* ts;
    std::string bytes;
  };
  // Bounded cells escape the bound and the escape character but leave the separator alone. Cells
  // without a bound escape separator, line break and escape character, so a|b becomes a^|b. A bar
  // alone means no bound, while a comma alone keeps the double quote. A single value with no
  // specification is written as it is, with no line end added.
  const Case cases[] = {
      {"table without TS=", {{"a", "b"}, {"c", ""}}, nullptr, "\"a\",\"b\"\n\"c\",\"\"\n"},
      {"single value verbatim", {{"x,\"y\"\n"}}, nullptr, "x,\"y\"\n"},
      {"single value with TS=", {{"x"}}, ",", "\"x\"\n"},
      {"escapes inside bounds", {{"a\"b", "c^d", "e,f"}}, nullptr, "\"a^\"b\",\"c^^d\",\"e,f\"\n"},
      {"bar without bound", {{"a|b", "c\nd", "", "e^"}}, "|", "a^|b|c^\nd||e^^\n"},
      {"blank separator is a comma", {{"a", "b"}}, " ", "\"a\",\"b\"\n"},
      {"own bound", {{"a'b", ""}}, ";'", "'a^'b';''\n"},
      {"blank bound", {{"a,b", "c"}}, ", ", "a^,b,c\n"},
      {"no escape", {{"a\"b", "c"}}, ",\" ", "\"a\"b\",\"c\"\n"},
      {"escape equal to the bound", {{"a\"b"}, {"x"}}, ",\"\"", "\"a\"b\"\n\"x\"\n"},
  };
  for (const Case& c : cases) {
    Data* value = TableOf(c.value);
    SetFileStatus(CurrentRun().vars, false);
    EXPECT_TRUE(PutOrAppFile(CurrentRun().vars, CurrentRun().errors, dir / "out.txt", value, c.ts, 0)) << c.name;
    EXPECT_EQ(Status(), "TRUE");
    EXPECT_EQ(ReadBytes(dir / "out.txt"), c.bytes) << c.name;
    DataFree(value);
  }
  Data* more = TableOf({{"1", "2"}});
  // The last argument 1 appends and 0 replaces. out.txt still holds the output of the loop's last
  // case, so reordering the cases changes the text expected here. Appending to a file that does
  // not exist creates it.
  EXPECT_TRUE(PutOrAppFile(CurrentRun().vars, CurrentRun().errors, dir / "out.txt", more, "|", 1));
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "\"a\"b\"\n\"x\"\n1|2\n");
  EXPECT_TRUE(PutOrAppFile(CurrentRun().vars, CurrentRun().errors, dir / "new.txt", more, nullptr, 1));
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "\"1\",\"2\"\n");
  DataFree(more);
}

TEST_F(DelimitedFiles, WrittenTablesReadBack) {
  const Rows table = {{"plain", "with,comma", "with \"quotes\""},
                      {"", "caret ^ and ^^", "line\nbreak"},
                      {" spaced ", "|bar|", "back\\slash"}};
  for (const char* ts : {"", "|\"\\", ";'"}) {
    Data* value = TableOf(table);
    // The default specification is null for the writer but empty text for the reader, which
    // refuses null.
    ASSERT_TRUE(PutOrAppFile(CurrentRun().vars, CurrentRun().errors, dir / "rt.txt", value, *ts ? ts : nullptr, 0));
    Data* back = GetCDTableNew(CurrentRun().vars, CurrentRun().errors, dir / "rt.txt", ts, nullptr, 1);
    EXPECT_EQ(RowsOf(back), table) << ts;
    DataFree(back);
    DataFree(value);
  }
}

// A name containing a blank is refused and no file appears; the message then leaves the name
// empty.
TEST_F(DelimitedFiles, RefusedNamesWriteNothing) {
  Data* value = DataCreateString("x");
  std::string name = dir / "a b.txt";
  EXPECT_FALSE(PutOrAppFile(CurrentRun().vars, CurrentRun().errors, name, value, nullptr, 0));
  EXPECT_EQ(Status(), "FALSE");
  EXPECT_EQ(RunErrors().errmsg, "File <b></b> Not Found.");
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_FALSE(PutOrAppFile(CurrentRun().vars, CurrentRun().errors, dir / "no/such/dir.txt", value, nullptr, 0));
  EXPECT_EQ(Status(), "FALSE");
  DataFree(value);
}

TEST_F(DelimitedFiles, FailedReplacementKeepsTheOldFile) {
  std::string target = File("keep.txt", "old content\n");
  // The size limit and the ignored signal would last for every later test in this process, so they
  // are set in a child. SIGXFSZ ends a process by default; when it is ignored, the write fails
  // with an error that the writer can report.
  ChildResult r = RunInChild([&] {
    // The new content outgrows the file size limit part way through.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Data* value = DataCreateText();
    // 2000 rows of 22 characters come to at least 44000 bytes, well over the 4096 allowed.
    for (int row = 0; row < 2000; ++row) DataPutIndex(value, 0, row, "a row of the new table");
    bool written = PutOrAppFile(CurrentRun().vars, CurrentRun().errors, target, value, nullptr, 0);
    std::printf("%s %s", written ? "written" : "failed", Status().c_str());
  });
  EXPECT_EQ(r.out, "failed FALSE");
  EXPECT_EQ(ReadBytes(target), "old content\n");
  // The one regular file left must be the old one, so a partly written copy may not stay behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}
