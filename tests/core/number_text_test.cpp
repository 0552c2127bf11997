#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/data.h"

TEST(NumberText, DataSetNumberWritesTheCellText) {
  struct Case {
    double number;
    const char* text;
  };
  const Case cases[] = {
      {3.0, "3"},
      {2.5, "2.5"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.3"},
      {1234567.1, "1234567.1"},  // no binary noise
      {-0.0, "0"},
      {2147483647.0, "2147483647"},
      {-2147483648.0, "-2147483648"},
      {2147483648.0, "2147483648"},  // beyond 32 bits
      {-3000000000.0, "-3000000000"},
      {1e10, "10000000000"},
      {1e13, "10000000000000"},
      {9999999999999.5, "9999999999999.5"},
      {1e-12, "0"},
      {-1e-12, "-0"},                // a negative value rounding to zero keeps its sign
      {-0.00000000004, "-0"},
      {0.00000000005, "0.0000000001"},  // half away from zero at the tenth decimal
      {-0.00000000005, "-0.0000000001"},
      {0.12345678904, "0.123456789"},
      {0.99999999999, "1"},
      {-9.99999999996, "-10"},
      {1.0 / 3.0, "0.3333333333"},
      {2.0 / 3.0, "0.6666666667"},
      {1e20, "100000000000000000000"},
      {1e23, "100000000000000000000000"},  // the shortest digits, not 99999999999999991611392
      {1.5e-5, "0.000015"},
      {-123.456, "-123.456"},
      {1e87, "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
      {1e88, "ERROR"},
      {-1e88, "ERROR"},
      {std::numeric_limits<double>::infinity(), "ERROR"},
      {-std::numeric_limits<double>::infinity(), "ERROR"},
      {std::nan(""), "ERROR"},
  };
  Data* d = DataCreateString("old", "test");
  for (const Case& c : cases) {
    DataSetNumber(d, c.number, "test");
    EXPECT_EQ(d->rows, 1);
    EXPECT_EQ(d->cols, 1);
    EXPECT_EQ(d->first(), c.text) << c.number;
  }
  DataFree(d, "test");
}
