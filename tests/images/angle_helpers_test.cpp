/*
 * Checks the conversions between angles and points on a box, and the converters that read numbers
 * from data values. The geometry tests are tables of a function, its arguments as text and the
 * expected result as text, while the converters are called directly. Angles start at the top and
 * grow clockwise with y pointing down, so 90 is the middle of the right side. A rejected argument
 * shows up as FALSE.
 */
#include "images/angle_helpers.h"

#include <gtest/gtest.h>

#include "images/gif_arguments.h"
#include "tests/library/case_table.h"

// The degree factor 57.29577957855229 is a little above 180/pi, so diagonals are not whole.
TEST(AngleHelpers, PointToAngleFromTheBoxCentre) {
  // The sign of the small error shows that diagonals are measured from the horizontal:
  // 135.0000000514 is 90 plus 45.0000000514, and 44.9999999486 is 90 minus it. The centre keeps
  // its half: in the 3 by 3 box it is 1.5,1.5. The centre itself has no direction and gives 0.
  ExpectAll({
      {ROW(PointToAngle, {"0", "0", "10", "10", "5", "0"}), "0"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "10", "5"}), "90"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "10", "10"}), "135.0000000514"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "5", "10"}), "180"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "0", "10"}), "224.9999999486"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "0", "5"}), "270"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "0", "0"}), "315.0000000514"},
      {ROW(PointToAngle, {"10", "0", "0", "10", "10", "0"}), "44.9999999486"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "5", "5"}), "0"},
      {ROW(PointToAngle, {"0", "0", "3", "3", "3", "1"}), "71.565051156"},
      {ROW(PointToAngle, {"0", "0", "10", "10", "5", "1.5"}), "FALSE"},
      {ROW(PointToAngle, {"0", "", "10", "10", "5", "1"}), "FALSE"},
      {ROW(PointToAngle, {"0", "0", kTable, "10", "5", "1"}), "FALSE"},
      {ROW(PointToAngle, {"0", "0", "10", "3000000000", "5", "1"}), "FALSE"},
  });
}

// The ray from the centre stops at the side it reaches first. Here the centre is 6,3: at 45 it
// meets the top at 6 + 2 = 8, but at 80 it would pass the corner, so it meets the right side at 3
// - 5/tan(80), about 2.12, giving 2. The angle 10000000000000 leaves 280 after whole turns.
TEST(AngleHelpers, AngleToPointMeetsTheEdge) {
  ExpectAll({
      {ROW(AngleToPoint, {"1", "1", "11", "5", "0"}), "{6,1}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "90"}), "{11,3}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "180"}), "{6,5}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "270"}), "{1,3}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "45"}), "{8,1}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "80"}), "{11,2}"},
      {ROW(AngleToPoint, {"11", "5", "1", "1", "80"}), "{11,2}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "135"}), "{8,5}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "225"}), "{4,5}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "315"}), "{4,1}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "360"}), "{6,1}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "450"}), "{11,3}"},
      // Whole turns come off in one step, even for the largest angle.
      {ROW(AngleToPoint, {"1", "1", "11", "5", "10000000000000"}), "{1,2}"},
      {ROW(AngleToPoint, {"1", "1", "11", "5", "x"}), "FALSE"},
      {ROW(AngleToPoint, {"1", "1", "11.5", "5", "0"}), "FALSE"},
  });
}

// The 5 by 3 box has its centre at y 1.5, which comes out as 2.
TEST(AngleHelpers, AngleToArcPointOnTheEllipse) {
  ExpectAll({
      {ROW(AngleToArcPoint, {"0", "0", "10", "4", "0"}), "{5,0}"},
      {ROW(AngleToArcPoint, {"0", "0", "10", "4", "90"}), "{10,2}"},
      {ROW(AngleToArcPoint, {"0", "0", "10", "4", "180"}), "{5,4}"},
      {ROW(AngleToArcPoint, {"0", "0", "10", "4", "270"}), "{0,2}"},
      {ROW(AngleToArcPoint, {"0", "0", "5", "3", "90"}), "{5,2}"},
      // Corners in either order name the same box.
      {ROW(AngleToArcPoint, {"10", "4", "0", "0", "90"}), "{10,2}"},
      {ROW(AngleToArcPoint, {"10", "0", "0", "4", "180"}), "{5,4}"},
      {ROW(AngleToArcPoint, {"0", "0", "10", "4", kTable}), "FALSE"},
  });
}

TEST(GifArguments, Converters) {
  struct Case {
    const char* text;
    int as_float, as_int, as_pos_int;
  };
  // 3000000000 passes as a float but exceeds a 32-bit int; 20000000000000 is refused even as a
  // float.
  const Case cases[] = {
      {"3", 1, 1, 1},   {"1", 1, 1, 1}, {"0", 1, 1, 0},   {"-4", 1, 1, 0},         {"2.5", 1, 0, 0},
      {" 7 ", 1, 1, 1}, {"", 0, 0, 0},  {"abc", 0, 0, 0}, {"3000000000", 1, 0, 0}, {"20000000000000", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Data* d = DataCreateString(c.text);
    double v = -99;
    EXPECT_EQ(DataToFloat(d, &v), c.as_float) << c.text;
    EXPECT_EQ(DataToInt(d, &v), c.as_int) << c.text;
    EXPECT_EQ(DataToPosInt(d, &v), c.as_pos_int) << c.text;
    DataFree(d);
  }
  Value table = Make(kTable);
  double v = -99;
  EXPECT_EQ(DataToFloat(table.get(), &v), 0);
  // A refused conversion must leave the caller's variable untouched, hence the -99 set beforehand.
  EXPECT_EQ(v, -99);
}
