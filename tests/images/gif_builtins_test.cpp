// The drawing built-ins as a page calls them, checked in the file they save: Pillow decodes it
// and each picture is compared with what the geometry says, worked out here.
#include "images/gif_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "core/variables.h"
#include "images/gif_file.h"
#include "language/run.h"
#include "tests/images/gif_test_support.h"
#include "tests/support/child_run.h"

namespace {

Data* Text(const std::string& s) { return DataCreateString(s); }
Data* Num(double n) { return DataCreateNumber(n); }

// Calls a built-in with fresh argument values (and the run's parts it takes) and
// answers its text.
template <typename F, typename... A>
std::string Call(F f, A... args) {
  Data* result;
  if constexpr (std::is_invocable_v<F, Variables&, ImageState&, A...>)
    result = f(CurrentRun().vars, CurrentRun().images, args...);
  else if constexpr (std::is_invocable_v<F, ImageState&, A...>) result = f(CurrentRun().images, args...);
  else if constexpr (std::is_invocable_v<F, Variables&, A...>) result = f(CurrentRun().vars, args...);
  else result = f(args...);
  std::string text = result->first();
  DataFree(result);
  (DataFree(args), ...);
  return text;
}

class GifBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePillow()) GTEST_SKIP() << "Pillow not installed (scripts/test.sh installs it)";
    PushVariableTable(CurrentRun().vars);
  }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }
  // A white w x h frame as the current frame of the current GIF "g", drawing in red.
  void Canvas(int w, int h) {
    ASSERT_EQ(Call(GifNew, Text("g")), "TRUE");
    ASSERT_EQ(Call(GifSetCurrent, Text("g")), "TRUE");
    Call(GifEdit, Text("WIDTH"), Num(w));
    Call(GifEdit, Text("HEIGHT"), Num(h));
    Call(GifNewFrame, Num(2), Text("IMAGE"));
    Call(GifSetFrame, Num(2));
    Call(GifFrameEdit, Text("WIDTH"), Num(w));
    Call(GifFrameEdit, Text("HEIGHT"), Num(h));
    Call(GifSetColor, Text("#FFFFFF"));
    Call(GifDrawFillRect, Num(1), Num(1), Num(w), Num(h));
    Call(GifSetColor, Text("#FF0000"));
  }
  // The saved file as Pillow shows it: one character a pixel, 'r' red, '.' white, '?' other.
  std::vector<std::string> Saved() {
    std::string bytes;
    WriteGIFToBuffer(GetDataGIF(CurrentRun().vars, "g"), bytes);
    WriteBytes(dir / "g.gif", bytes);
    int status;
    std::string out =
        RunCommand(std::string(kPeerPython) +
                       " -c \"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                       "for y in range(im.size[1]):\n  print(''.join('r' if p == (255, 0, 0) else '.' if p == "
                       "(255, 255, 255) else '?' for p in (im.getpixel((x, y)) for x in range(im.size[0]))))\" " +
                       (dir / "g.gif"),
                   &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> rows;
    std::size_t start = 0, end;
    while ((end = out.find('\n', start)) != std::string::npos)
      rows.push_back(out.substr(start, end - start)), start = end + 1;
    return rows;
  }
  TempDir dir;
};

// Inside the ellipse inscribed in the 1-based box, with a margin for the outline's rounding.
double Distance(int x, int y, double x1, double y1, double x2, double y2) {
  return std::hypot((x - (x1 + x2) / 2) / ((x2 - x1) / 2), (y - (y1 + y2) / 2) / ((y2 - y1) / 2));
}

}  // namespace

TEST_F(GifBuiltins, LineAndRectangleArePixelExact) {
  Canvas(8, 5);
  EXPECT_EQ(Call(GifDrawRect, Num(8), Num(5), Num(5), Num(2)), "TRUE");
  EXPECT_EQ(Call(GifDrawLine, Num(1), Num(1), Num(4), Num(4)), "TRUE");
  EXPECT_EQ(Saved(), (std::vector<std::string>{"r.......", ".r..rrrr", "..r.r..r", "...rr..r", "....rrrr"}));
}

TEST_F(GifBuiltins, FilledOvalAndPieFollowTheirGeometry) {
  Canvas(40, 30);
  EXPECT_EQ(Call(GifDrawFillOval, Num(3), Num(3), Num(37), Num(27)), "TRUE");
  std::vector<std::string> oval = Saved();
  ASSERT_EQ(oval.size(), 30u);
  for (int y = 1; y <= 30; ++y)
    for (int x = 1; x <= 40; ++x) {
      double d = Distance(x, y, 3, 3, 37, 27);
      char p = oval[y - 1][x - 1];
      if (d < 0.85) { EXPECT_EQ(p, 'r') << x << "," << y; }
      if (d > 1.15) { EXPECT_EQ(p, '.') << x << "," << y; }
    }
  Canvas(40, 40);
  // From 3 o'clock to 6 o'clock: the lower right quarter.
  EXPECT_EQ(Call(GifDrawFillPie, Num(1), Num(1), Num(41), Num(41), Num(90), Num(180)), "TRUE");
  std::vector<std::string> pie = Saved();
  for (int y = 1; y <= 40; ++y)
    for (int x = 1; x <= 40; ++x) {
      double d = Distance(x, y, 1, 1, 41, 41);
      bool quarter = x > 23 && y > 23;
      bool away = x < 19 || y < 19;
      char p = pie[y - 1][x - 1];
      if (quarter && d < 0.85) { EXPECT_EQ(p, 'r') << x << "," << y; }
      if (away || d > 1.15) { EXPECT_EQ(p, '.') << x << "," << y; }
    }
}
