#include "library/csv.h"

#include <gtest/gtest.h>

#include <random>

#include "core/errors.h"
#include "library/table_equality.h"
#include "tests/library/table_fixture.h"

namespace {

std::string Read1(std::string_view text) { return Shape(CSVToTable1(V(text).get())); }
std::string Read3(std::string_view text, std::string_view delim, std::string_view escape) {
  return Shape(CSVToTable3(V(text).get(), delim, escape));
}

TEST(CSV, ReadingQuoted) {
  struct Case {
    const char* text;
    const char* table;
  };
  const Case cases[] = {
      {"a,b\nc", "2x2:a|b;c|"},
      {"a,b\n", "2x2:a|b;|"},  // a closing line feed makes a last row
      {",b", "2x1:|b"},
      {"a,", "2x1:a|"},
      {"", "1x1:"},
      {"\"x,\ny\",z", "2x2:x,\ny|z;|"},  // the quoted line feed still counts as a row
      {"\"say ^\"hi^\"\",^x", "2x1:say \"hi\"|^x"},
      {"  a \t,\t\"b\"  ,c", "3x1:a \t|b|c"},  // leading blanks go, trailing ones stay
      {"\"ab\"cd,e", "2x1:cd|e"},              // what follows a closing quote replaces the field
      {"\"abc", "1x1:abc"},                    // no closing quote: to the end
      {"\"\",\"\"", "2x1:|"},
      {"a\r\nb", "1x2:a\r;b"},  // carriage returns are ordinary characters
      {"a,b,c\nd", "3x2:a|b|c;d||"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read1(c.text), c.table) << c.text;
}

TEST(CSV, ReadingUnquoted) {
  EXPECT_EQ(Read3("a;b^;c;\"d\"", ";", "^"), "3x1:a|b;c|\"d\"");
  EXPECT_EQ(Read3("a^b,c^", "", ""), "2x1:a^b|c^");  // escape before anything else stays
  EXPECT_EQ(Read3("a\\,b,c", ",", "\\"), "2x1:a,b|c");
  EXPECT_EQ(Read3(" a , b", ",", "^"), "2x1: a | b");
  EXPECT_EQ(Read3("a1b", "123", "^"), "2x1:a|b");  // only the first character counts
  EXPECT_EQ(Read3("a\tb\nc", "\t", "^"), "2x2:a|b;c|");
}

TEST(CSV, Writing) {
  EXPECT_EQ(Show(TableToCSV1(RunErrors(), Cells({{"a", "x\"y"}}).get())), "\"a\",\"x^\"y\"");
  EXPECT_EQ(Show(TableToCSV1(RunErrors(), T("a|;|d").get())), "\"a\",\"\"\n\"\",\"d\"");
  EXPECT_EQ(Show(TableToCSV1(RunErrors(), Cells({{"a^b,c"}}).get())), "\"a^b,c\"");
  EXPECT_EQ(Show(TableToCSV3(RunErrors(), Cells({{"a;b", "c"}, {"", "^"}}).get(), ";", "")), "a^;b;c\n;^");
  EXPECT_EQ(Show(TableToCSV3(RunErrors(), Cells({{"a,b", "\"c\""}}).get(), "", "")), "a^,b,\"c\"");
  EXPECT_EQ(Show(TableToCSV3(RunErrors(), T("").get(), ",", "^")), "");
}

TEST(CSV, Limits) {
  EXPECT_EQ(Shape(CSVToTable1(V(std::string(99999, '\n')).get())).substr(0, 9), "1x100000:");
  EXPECT_EQ(Show(CSVToTable1(V(std::string(100000, '\n')).get())), "ERROR");
  Value wide(CSVToTable3(V(std::string(999, ';')).get(), ";", "^"));
  EXPECT_EQ(wide->cols, 1000);
  EXPECT_EQ(Show(CSVToTable3(V(std::string(1000, ';')).get(), ";", "^")), "ERROR");
  EXPECT_EQ(Show(CSVToTable1(V("a\n" + std::string(1000, ',')).get())), "ERROR");
}

// Tables whose cells hold no line feed and do not end with the escape character come back
// unchanged from both forms.
TEST(CSV, RoundTrips) {
  std::mt19937 random(3);
  const std::string alphabet = "ab ,;\"^\t\r\\x\xe9";
  for (int round = 0; round < 200; ++round) {
    int cols = 1 + static_cast<int>(random() % 4), rows = 1 + static_cast<int>(random() % 4);
    std::vector<std::vector<std::string>> cells(rows, std::vector<std::string>(cols));
    for (auto& row : cells)
      for (auto& cell : row) {
        int length = static_cast<int>(random() % 5);
        for (int i = 0; i < length; ++i) cell += alphabet[random() % alphabet.size()];
        while (!cell.empty() && (cell.back() == '^' || cell.back() == '\\')) cell.pop_back();
      }
    Value table = Cells(cells);
    Value quoted(TableToCSV1(RunErrors(), table.get()));
    EXPECT_EQ(Show(TabEqual(table.get(), Value(CSVToTable1(quoted.get())).get())), "TRUE") << quoted->first();
    for (const char* delim : {",", ";", "\t"})
      for (const char* escape : {"^", "\\"}) {
        Value plain(TableToCSV3(RunErrors(), table.get(), delim, escape));
        EXPECT_EQ(Show(TabEqual(table.get(), Value(CSVToTable3(plain.get(), delim, escape)).get())), "TRUE")
            << plain->first();
      }
  }
}

// A cell CSVTOTABLE would not give back is refused: a line feed (the quoted form would add a
// row, the unquoted one split it) and the escape at a cell's end (read with the closing quote,
// or with the delimiter after it). The escape at a row's end in the unquoted form is read back.
TEST(CSV, CellsThatWouldNotSurviveAreRefused) {
  for (const auto& row : std::vector<std::vector<std::string>>{{"a\nb", "c"}, {"c", "\n"}, {"a^", "b"}, {"b", "a^"}}) {
    Value table = Cells({row});
    EXPECT_EQ(Show(TableToCSV1(RunErrors(), table.get())), "ERROR") << row[0] << row[1];
    EXPECT_NE(RunErrors().errmsg.find("TABLETOCSV: the cell at column"), std::string::npos);
  }
  EXPECT_EQ(Show(TableToCSV3(RunErrors(), Cells({{"a^", "b"}}).get(), ",", "^")), "ERROR");
  EXPECT_EQ(Show(TableToCSV3(RunErrors(), Cells({{"a\nb"}}).get(), ",", "^")), "ERROR");
  Value last = Cells({{"b", "a^"}});
  Value plain(TableToCSV3(RunErrors(), last.get(), ",", "^"));
  EXPECT_EQ(plain->first(), "b,a^");
  EXPECT_EQ(Show(TabEqual(last.get(), Value(CSVToTable3(plain.get(), ",", "^")).get())), "TRUE");
}

}  // namespace
