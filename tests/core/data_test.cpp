#include "core/data.h"

#include <gtest/gtest.h>

TEST(Data, StoringOutsideGrowsAndKeepsCells) {
  Data* t = DataCreateString("a", "test");
  DataPutIndex(t, 4, 2, "x", "test");
  EXPECT_EQ(t->cols, 5);
  EXPECT_EQ(t->rows, 3);
  EXPECT_EQ(DataGetIndex(t, 0, 0), "a");
  EXPECT_EQ(DataGetIndex(t, 4, 2), "x");
  EXPECT_EQ(DataGetIndex(t, 1, 1), "");
  EXPECT_EQ(DataGetIndex(t, 9, 9), "");
  DataFree(t, "test");
}
