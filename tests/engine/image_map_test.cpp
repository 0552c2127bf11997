/*
 * Checks how an image map and a click become the name of a page. The two shape tests are tried
 * alone first, then ismap resolves whole map texts written to a temporary tree, and last
 * ImageMapPage takes the click from QUERY_STRING. A click that no area holds goes to the nearest
 * rectangle within a limit, and a map that cannot be read or understood ends the run.
 */
#include "engine/image_map.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_tree.h"

namespace {

class ImageMapTest : public ::testing::Test {
 protected:
  // The whole configuration is replaced, so no setting from an earlier test decides where maps are
  // looked for.
  void SetUp() override {
    CurrentRun().settings.config = EngineConfig();
    CurrentRun().settings.config.pathhtml = tree.Path("private");
    CurrentRun().settings.config.physicalpathpublic = tree.Path("public");
    tree.MakeDir("public");
    CurrentRun().settings.currentdirectory = "/maps/";
  }
  // Writes the text over the same nav.map on each call, so one test can try several maps.
  std::string Map(std::string_view text, long x, long y) {
    tree.Write("private/maps/nav.map", text);
    return ismap(CurrentRun().settings, x, y, tree.Path("private/maps/nav.map"), "/maps/nav.map");
  }
  TempTree tree;
};

TEST_F(ImageMapTest, RectangleAndCircleTests) {
  // Both corners count as inside and give 0. A miss gives the squared distance to the centre,
  // which is what ranks the rectangles later.
  const MapArea rect{10, 20, 110, 70};
  EXPECT_EQ(checkrect(rect, 10, 20), 0);
  EXPECT_EQ(checkrect(rect, 110, 70), 0);
  EXPECT_EQ(checkrect(rect, 111, 45), 51 * 51);                 // centre (60, 45)
  EXPECT_EQ(checkrect(MapArea{-3, 0, 0, 0}, 5, 0), 6 * 6 + 0);  // centre -1 (truncated toward zero)
  // Here 1 means a hit, the reverse of checkrect. With radius 10, (55,55) gives 25 + 25 = 50,
  // below 100, while (60,50) gives exactly 100 and misses.
  const MapArea circle{50, 50, 10, 0};
  EXPECT_EQ(checkcirc(circle, 55, 55), 1);
  EXPECT_EQ(checkcirc(circle, 60, 50), 0);  // on the edge is outside
  // Far-off numbers cannot overflow the distance.
  EXPECT_GT(checkrect(MapArea{-1000000000L, 0, -1000000000L, 1000000000L}, 1000000000L, -1000000000L), 0);
}

// Only rectangles compete for the nearest place. At (320,300) the circle's centre is just 20 away,
// yet second.html wins: its centre (105,110) is at squared distance 82325, against 132625 for
// first.html at (60,45).
TEST_F(ImageMapTest, TheAreaThatHoldsTheClickOrTheNearestRectangle) {
  const char* map =
      "rect first.html 10,20 110,70\n"
      "rectangle second.html 10 20 200 200\n"
      "CIRCLE /round.html 300,300 20\n";
  struct Case {
    long x, y;
    const char* target;
  } cases[] = {
      {10, 20, "/maps/first.html"},  // an edge is inside; the first line wins
      {150, 150, "/maps/second.html"},
      {305, 305, "/round.html"},
      {320, 300, "/maps/second.html"},  // on the circle's edge: nearest rectangle centre
      {4000, 4000, ""},                 // farther than every centre may be
  };
  for (const Case& c : cases) EXPECT_EQ(Map(map, c.x, c.y), c.target) << c.x << "," << c.y;
  // Equal distances: the earlier line keeps it.
  EXPECT_EQ(Map("rect a.html 0,0 10,10\nrect b.html 20,0 30,10\n", 15, 5), "/maps/a.html");
}

TEST_F(ImageMapTest, ParenthesesPutTheNumbersFirstFromTheirLineOn) {
  const char* map =
      "rect a.html 0,0 10,10\n"
      "rect (20,0) (30,10) b.html\n"
      "circle 100,100 5 c.html\r\n";
  // This line stands before the first parenthesis, so its name is still read ahead of its numbers.
  EXPECT_EQ(Map(map, 5, 5), "/maps/a.html");
  EXPECT_EQ(Map(map, 25, 5), "/maps/b.html");
  // The circle line has no parentheses but still has its name last, and the carriage return does
  // not become part of that name.
  EXPECT_EQ(Map(map, 101, 101), "/maps/c.html");
}

TEST_F(ImageMapTest, ShortLinesNameNothingAndLongLinesGoOnAsTheNext) {
  EXPECT_EQ(Map("rect a.html 0,0\nrect b.html 0,0 9,9\n", 1, 1), "/maps/b.html");
  // The part past 255 characters is read as a line of its own: here no shape.
  EXPECT_FATAL(Map("rect a.html 0,0 9,9 " + std::string(300, 'x') + "\n", 50, 50),
               "Only rectangles and circles are allowed in ismap");
}

TEST_F(ImageMapTest, DamagedOrMissingMapsEndTheRun) {
  EXPECT_FATAL(Map("poly a.html 1,2 3,4\n", 1, 1), "Only rectangles and circles are allowed in ismap");
  // The click misses the first rectangle, so reading reaches the empty line, which counts as a
  // line without a known shape and is not skipped.
  EXPECT_FATAL(Map("rect a.html 0,0 9,9\n\nrect b.html 0,0 9,9\n", 50, 50),
               "Only rectangles and circles are allowed in ismap");
  EXPECT_FATAL(ismap(CurrentRun().settings, 1, 1, tree.Path("private/none.map"), "/none.map"),
               "Error opening ismap file /none.map\n");
}

TEST_F(ImageMapTest, TheRunsPageComesFromTheClickInTheQuery) {
  tree.Write("private/maps/nav.map", "rect page.html 0,0 50,50\n");
  // With no current directory, the /maps/ in the answer has to come from the map's own path.
  CurrentRun().settings.currentdirectory.clear();
  setenv("QUERY_STRING", "12,30", 1);
  EXPECT_EQ(ImageMapPage(CurrentRun().settings, CurrentRun().files, "/maps/nav.map"), "/maps/page.html");
  // The point (0,0) lies inside the rectangle, but it is taken as a browser that sends no click
  // position.
  setenv("QUERY_STRING", "0,0", 1);
  EXPECT_FATAL(ImageMapPage(CurrentRun().settings, CurrentRun().files, "/maps/nav.map"),
               "This Browser Does Not Support IMGMAPS");
  // For a click this far off ismap answers an empty name, which ImageMapPage turns into a fatal
  // error.
  setenv("QUERY_STRING", "9000,9000", 1);
  EXPECT_FATAL(ImageMapPage(CurrentRun().settings, CurrentRun().files, "/maps/nav.map"), "Ismap File Error");
  unsetenv("QUERY_STRING");
  EXPECT_FATAL(ImageMapPage(CurrentRun().settings, CurrentRun().files, "/maps/nav.map"),
               "QUERY_STRING Environment Variable Not Set");
}

}  // namespace
