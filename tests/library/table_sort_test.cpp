/*
 * Tests sorting of rows and columns by text or by number, first with small tables written out by
 * hand, then with random keys. The random tests compare SortOrder with its own second algorithm
 * and compare whole sorts with the system's sort program. Random generators use fixed seeds, so a
 * failing round can be repeated. Sorts return new values, which Show and Lines free.
 */
#include "library/table_sort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "tests/library/table_fixture.h"

namespace {

// Rows are counted from 1 and both ends are included, so 3 and 4 give the last two rows of a
// four-row table. The caller frees the result.
Data* GetRows(const Data* table, int top, int bottom) { return DataToSubDataNew(table, 1, table->cols, top, bottom); }

// One sort call: the index is the key column for the column sorts and the key row for the row
// sorts, given as text so that refused values such as "1.5" fit too.
struct SortCase {
  Data* (*function)(const Data*, const Data*);
  const char* table;
  const char* index;
  const char* expected;
};

TEST(TableSort, Directions) {
  const SortCase cases[] = {
      {SortColG, "b|1;A|2;a|3;B|4", "1", "A|2;a|3;b|1;B|4"},  // equal keys keep their order
      {SortColL, "b|1;A|2;a|3;B|4", "1", "b|1;B|4;A|2;a|3"},
      {NSortClG, "10;9;100", "1", "100;10;9"},  // numeric: largest first
      {NSortClL, "10;9;100", "1", "9;10;100"},
      {NSortClG, "1.0|a;-0|b;1|c;0|d;007|e", "1", "007|e;1.0|a;1|c;-0|b;0|d"},
      {SortColG, "x|Zeta;y|_x;z|", "2", "z|;x|Zeta;y|_x"},  // "_" after letters, empty first
      {SortRowG, "b|A|a;1|2|3", "1", "A|a|b;2|3|1"},
      {SortRowL, "b|A|a;1|2|3", "1", "b|A|a;1|2|3"},
      {NSortRwG, "x|y|z;10|9|100", "2", "z|x|y;100|10|9"},
      {NSortRwL, "x|y|z;10|9|100", "2", "y|x|z;9|10|100"},
      {SortColG, "c|1;b|2;a|3", "5", "c|1;b|2;a|3"},  // beyond the columns: unchanged
      {SortColG, "c|b|a", "1", "c|b|a"},              // one row: unchanged
      {SortRowG, "c;b;a", "1", "c;b;a"},              // one column: unchanged
      {SortRowG, "c|b;a|d", "3", "c|b;a|d"},
      {SortColG, "", "1", ""},
      {SortColG, "b;a", "0", "ERROR"},
      {SortColG, "b;a", "1001", "ERROR"},
      {SortColG, "b;a", "1.5", "ERROR"},
      {SortColG, "b;a", "x", "ERROR"},
      {SortColG, "b;a", "1|1", "ERROR"},
      {SortRowG, "b|a", "100001", "ERROR"},
      {SortRowG, "b|a", "100000", "b|a"},
  };
  for (const SortCase& c : cases)
    EXPECT_EQ(Show(c.function(T(c.table).get(), T(c.index).get())), c.expected) << c.table << " by " << c.index;
}

TEST(TableSort, MixedNumericKeysFollowThePartition) {
  // Equal texts that are not numbers are not tied by the numeric sort's equality.
  EXPECT_EQ(Show(NSortClL(T("a|1;A|2;a|3").get(), T("1").get())), "A|2;a|3;a|1");
  // Numbers come first in order of value, 2 before 10, and the keys that are not numbers follow.
  EXPECT_EQ(Show(NSortClL(T("b|1;B|2;2|3;10|4").get(), T("1").get())), "2|3;10|4;b|1;B|2");
}

TEST(TableSort, NumbersBeyondTheLimitEndTheSort) {
  // Such keys are greater than each other both ways; the sort must still end, with them at
  // the greater end (their order among themselves is the partition's).
  EXPECT_EQ(Show(NSortClG(T("20000000000000|a;30000000000000|b").get(), T("1").get())),
            "20000000000000|a;30000000000000|b");
  // The two oversized keys take rows 1 and 2 in an order this check leaves open, so only the rows
  // after them are compared. In the ascending sort below they come last, and rows 1 and 2 are
  // checked instead.
  Value largest_first(NSortClG(T("5|a;20000000000000|b;7|c;30000000000000|d").get(), T("1").get()));
  EXPECT_EQ(Show(GetRows(largest_first.get(), 3, 4)), "7|c;5|a");
  Value smallest_first(NSortClL(T("20000000000000|a;5|b;30000000000000|c;-1|d").get(), T("1").get()));
  EXPECT_EQ(Show(GetRows(smallest_first.get(), 1, 2)), "-1|d;5|b");
}

TEST(TableSort, TheArgumentIsNotChanged) {
  Value t = T("b;a");
  EXPECT_EQ(Show(SortColG(t.get(), T("1").get())), "a;b");
  EXPECT_EQ(Show(DataCopy(t.get())), "b;a");
}

// Keys the fast path and the partition-and-tie algorithm must order identically.
std::vector<std::string> RandomKeys(std::mt19937& random, bool numbers, int count) {
  // The characters cover both letter cases, digits, a space, "_", which sorts after the letters,
  // and a byte above 127, which is negative where char is signed.
  const std::string alphabet = "aAbBzZ_09 \xe9";
  std::vector<std::string> keys;
  for (int k = 0; k < count; ++k) {
    std::string key;
    if (numbers) {
      static const char* shapes[] = {"", "-", "", "00"};
      // Half the keys get no prefix, a quarter a minus and a quarter leading zeros. This yields
      // different texts of equal value, such as "007" and "7" or "-0" and "0", which test the
      // handling of ties.
      key = shapes[random() % 4] + std::to_string(random() % 50);
      if (random() % 3 == 0) key += "." + std::to_string(random() % 100);
      // Now and then the key is replaced by a number with no digits before or after its point.
      if (random() % 11 == 0) key = random() % 2 ? ".5" : "5.";
    } else {
      // Lengths of 0 to 3 produce empty keys and many repeats, so the order of equal keys is
      // tested as well.
      int length = static_cast<int>(random() % 4);
      for (int i = 0; i < length; ++i) key += alphabet[random() % alphabet.size()];
    }
    keys.push_back(key);
  }
  return keys;
}

TEST(TableSort, FastPathAgreesWithThePartitionAlgorithm) {
  std::mt19937 random(7);
  // Each kind of key appears twice with its first two comparators swapped, giving both directions.
  // The numeric triples must stay at positions 2 and 3, because the loop asks for numeric keys
  // when t >= 2.
  const Comparator triples[][3] = {
      {StringGreaterThan, StringLessThan, StringEqualTo},
      {StringLessThan, StringGreaterThan, StringEqualTo},
      {NumberLessThanSort, NumberGreaterThanSort, NumberEqualToSort},
      {NumberGreaterThanSort, NumberLessThanSort, NumberEqualToSort},
  };
  for (int round = 0; round < 20; ++round)
    for (int t = 0; t < 4; ++t) {
      std::vector<std::string> keys = RandomKeys(random, t >= 2, 1 + static_cast<int>(random() % 300));
      std::vector<const std::string*> pointers;
      // The pointers refer to strings inside keys, so keys must not grow or change until both
      // SortOrder calls are done.
      for (const std::string& key : keys) pointers.push_back(&key);
      const Comparator* c = triples[t];
      // The two calls differ only in the last argument. The returned orders must match in full, so
      // a different order among equal keys also fails.
      EXPECT_EQ(SortOrder(pointers, c[0], c[1], c[2]), SortOrder(pointers, c[0], c[1], c[2], true))
          << "triple " << t << " round " << round;
    }
}

// Sorts "key<TAB>row" lines with sort(1) in the C locale.
std::vector<std::string> SystemSort(const std::vector<std::string>& lines, const char* options) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("karvis_sort_" + std::to_string(getpid()));
  {
    // The inner block closes the stream, so all lines are on disk before the command reads the
    // file.
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
  }
  // "-k1,1" limits the key to the text before the tab, and "-s" keeps equal keys in input order;
  // without it sort would break ties by comparing whole lines. The C locale compares bytes,
  // independent of the machine's language settings.
  std::string command = std::string("LC_ALL=C sort -s -t '\t' -k1,1 ") + options + " " + file.string();
  std::vector<std::string> sorted;
  FILE* pipe = popen(command.c_str(), "r");
  std::string line;
  // ch is an int so that EOF stays distinct from every byte value, including those above 127.
  for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
    if (ch == '\n') {
      sorted.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(ch);
    }
  }
  // pclose waits for the command to end, so the file is removed only after sort is done with it.
  EXPECT_EQ(pclose(pipe), 0);
  std::filesystem::remove(file);
  return sorted;
}

// Takes over and frees the result, and rebuilds the "key, tab, number" lines given to the system
// sort. The table must have at least two columns.
std::vector<std::string> Lines(Data* result) {
  Value owned(result);
  std::vector<std::string> lines;
  for (int r = 0; r < result->rows; ++r) lines.push_back(result->cell(0, r) + "\t" + result->cell(1, r));
  return lines;
}

TEST(TableSort, AgreesWithSystemSort) {
  std::mt19937 random(11);
  struct Run {
    Data* (*function)(const Data*, const Data*);
    bool numbers;
    const char* options;
  };
  const Run runs[] = {
      {SortColG, false, "-f"},
      {SortColL, false, "-f -r"},
      {NSortClG, true, "-n -r"},
      {NSortClL, true, "-n"},
  };
  for (const Run& run : runs) {
    std::vector<std::string> keys = RandomKeys(random, run.numbers, 3000);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines;
    // The second column holds the original position, which makes each line unique. Two equal keys
    // in the wrong order therefore show up as a difference.
    for (std::size_t k = 0; k < keys.size(); ++k) {
      rows.push_back({keys[k], std::to_string(k)});
      lines.push_back(keys[k] + "\t" + std::to_string(k));
    }
    EXPECT_EQ(Lines(run.function(Cells(rows).get(), T("1").get())), SystemSort(lines, run.options)) << run.options;
  }
}

TEST(TableSort, SortedLargeTablesSortQuickly) {
  std::vector<std::vector<std::string>> rows;
  // The keys start out in ascending order, and the later sorts get the previous result as input,
  // so already sorted and exactly reversed tables are both covered at full size.
  for (int k = 0; k < kMaxRows; ++k) rows.push_back({std::to_string(k), "x"});
  Value t = Cells(rows);
  Value ascending(NSortClL(t.get(), T("1").get()));
  EXPECT_EQ(ascending->cell(0, kMaxRows - 1), "99999");
  Value descending(NSortClG(ascending.get(), T("1").get()));
  EXPECT_EQ(descending->cell(0, 0), "99999");
  // As text, "10" comes directly after "1" and before "2", so rows 0 to 2 start with 0, 1 and 10.
  Value text(SortColG(descending.get(), T("1").get()));
  EXPECT_EQ(text->cell(0, 1), "1");
  EXPECT_EQ(text->cell(0, 2), "10");
}

}  // namespace
