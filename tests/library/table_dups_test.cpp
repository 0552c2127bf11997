#include "library/table_dups.h"

#include <gtest/gtest.h>

#include "tests/library/table_fixture.h"

namespace {

struct DupCase {
  const char* table;
  const char* nodups;
  const char* dups;
};

TEST(TableDups, RepeatedRows) {
  const DupCase cases[] = {
      {"a|1;b|2;A|1;a|1", "a|1;b|2", "a|1;A|1;a|1"},
      {"x;y;x", "x;y", "x;x"},
      {"x;y;z", "x;y;z", ""},  // no repeats: DUPS gives empty text
      {"x|y", "x|y", ""},      // one row
      {"", "", ""},
      {"a|;a|;|a", "a|;|a", "a|;a|"},  // empty cells count as cells
      {"b;A;a;B;c", "b;A;c", "b;A;a;B"},
  };
  for (const DupCase& c : cases) {
    EXPECT_EQ(Show(DeleteDupRow(T(c.table).get())), c.nodups) << c.table;
    EXPECT_EQ(Show(GetDupRow(T(c.table).get())), c.dups) << c.table;
  }
}

TEST(TableDups, CellsHoldingByteThreeCompareCellByCell) {
  // Joining the cells with byte 3 would make these two rows look alike.
  Value t = Cells({{"a\x03", "b"},
                   {"a",
                    "\x03"
                    "b"}});
  EXPECT_EQ(Shape(DeleteDupRow(t.get())), Shape(DataCopy(t.get())));
  EXPECT_EQ(Shape(GetDupRow(t.get())), "1x1:");
}

}  // namespace
