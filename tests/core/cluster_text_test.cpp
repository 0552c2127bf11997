/*
 * Checks the packed text form of a table: it writes tables out, reads them back and feeds the
 * reader bytes it must refuse. A table is stored as its column count, its row count and then its
 * cells row by row, with a length before the bytes of each cell. A successful read moves the
 * shared position past one table, so several tables can follow one another in a single buffer.
 */
#include "core/cluster_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/data.h"
#include "core/int_string.h"
#include "core/memory.h"

namespace {

TEST(ClusterText, BytesOfASmallTable) {
  Data* table = DataCreateText();
  DataPutIndex(table, 0, 0, "ab");
  DataMakeRowsAndCols(table, 2, 1);
  std::string out;
  DataWriteToClusterText(table, out);
  // The counts 2 and 1 appear as 34 and 33, offset by 32; the next 34 is the length of "ab", and
  // 32 is the length 0 of the empty second cell.
  EXPECT_EQ(out, std::string({34, 33, 34, 97, 98, 32}));
  DataFree(table);
}

TEST(ClusterText, TablesReadBackOneAfterAnother) {
  Data* first = DataCreateText();
  DataPutIndex(first, 2, 1, std::string(200, 'x'));
  DataPutIndex(first, 0, 0, std::string("a\0b", 3));
  Data* second = DataCreateString("z");
  std::string buff;
  DataWriteToClusterText(first, buff);
  DataWriteToClusterText(second, buff);
  std::size_t at = 0, spare = kClusterSpareCells;
  Data* back = DataReadFromClusterText(buff, &at, &spare);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->cols, 3);
  EXPECT_EQ(back->rows, 2);
  EXPECT_EQ(back->text, first->text);
  Data* back2 = DataReadFromClusterText(buff, &at, &spare);
  ASSERT_NE(back2, nullptr);
  EXPECT_EQ(back2->first(), "z");
  EXPECT_EQ(at, buff.size());
  EXPECT_EQ(DataReadFromClusterText(buff, &at, &spare), nullptr);
  for (Data* d : {first, second, back, back2}) DataFree(d);
}

TEST(ClusterText, DamagedTextIsRefusedWithoutLargeAllocations) {
  std::size_t bound = AllocationBound();
  // The text in huge claims 1000 * 100000 cells but brings three bytes, so a reader that allocated
  // from the counts alone would run into this bound.
  SetAllocationBound(1 << 20);
  std::string huge;
  WriteIntString(1000, huge);
  WriteIntString(100000, huge);
  huge += "   ";
  std::string wide;
  WriteIntString(1001, wide);
  WriteIntString(1, wide);
  wide += std::string(1001, ' ');
  std::string tall;
  WriteIntString(1, tall);
  WriteIntString(100001, tall);
  tall += std::string(100001, ' ');
  // The third text promises 2 columns and 1 row, but its first cell names 3 bytes and only 2
  // follow. The texts wide and tall bring every cell they promise, so missing bytes are not why
  // they are refused.
  for (std::string bytes : {std::string(""), std::string("\""), std::string("\"!#ab"), std::string("!!&abc"),
                            std::string("!!\xff"), huge, wide, tall}) {
    std::size_t at = 0, spare = kClusterSpareCells;
    EXPECT_EQ(DataReadFromClusterText(bytes, &at, &spare), nullptr) << bytes.substr(0, 8);
    EXPECT_EQ(at, 0u);
  }
  SetAllocationBound(bound);
}

TEST(ClusterText, EmptySizesReadNoCells) {
  std::string bytes = "  !";  // 0 columns, 0 rows, then the next value
  std::size_t at = 0, spare = kClusterSpareCells;
  Data* table = DataReadFromClusterText(bytes, &at, &spare);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(DataIsEmpty(table), 1);
  EXPECT_EQ(at, 2u);
  DataFree(table);
}

}  // namespace
