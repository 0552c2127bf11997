// Points, rectangles, lines, arcs, pies, ovals, rounded rectangles and the flood fill.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "images/imgstore.h"

namespace {

using Coord = long long;  // corner arithmetic of 32-bit arguments must not overflow

// The largest scratch raster of a filled pie, in pixels.
constexpr Coord kMaxScratchPixels = Coord{1} << 28;

void Plot(ImgStore* imgstore, Coord x, Coord y, unsigned char color) {  // 0-based
  if (x >= 0 && y >= 0 && x < imgstore->colcnt && y < imgstore->rowcnt)
    imgstore->at(static_cast<int>(x), static_cast<int>(y)) = color;
}

int FillRect(ImgStore* imgstore, Coord x1, Coord y1, Coord x2, Coord y2, unsigned char color) {  // 1-based
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < 1 || x1 > imgstore->colcnt || y2 < 1 || y1 > imgstore->rowcnt) return 0;
  int left = static_cast<int>(std::max<Coord>(x1, 1)) - 1,
      right = static_cast<int>(std::min<Coord>(x2, imgstore->colcnt));
  int top = static_cast<int>(std::max<Coord>(y1, 1)) - 1,
      bottom = static_cast<int>(std::min<Coord>(y2, imgstore->rowcnt));
  for (int y = top; y < bottom; ++y) std::fill(imgstore->row(y) + left, imgstore->row(y) + right, color);
  return 1;
}

int Line(ImgStore* imgstore, Coord x1, Coord y1, Coord x2, Coord y2, unsigned char color) {  // 1-based
  if (x1 == x2 && y1 == y2) {
    if (x1 < 1 || y1 < 1 || x1 > imgstore->colcnt || y1 > imgstore->rowcnt) return 0;
    Plot(imgstore, x1 - 1, y1 - 1, color);
    return 1;
  }
  if (x1 == x2 || y1 == y2) return FillRect(imgstore, x1, y1, x2, y2, color);
  --x1, --y1, --x2, --y2;
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  double slope = static_cast<double>(y2 - y1) / static_cast<double>(x2 - x1);
  auto row_at = [&](Coord x) { return x == x1 ? y1 : static_cast<Coord>(std::floor(y1 + (x - x1) * slope + 0.5)); };
  // Columns outside the raster plot nothing, so the walk starts and ends at its edges.
  Coord first = std::max(x1 + 1, Coord{0}), last = std::min(x2, static_cast<Coord>(imgstore->colcnt));
  Plot(imgstore, x1, y1, color);
  Coord previous = row_at(first - 1);
  for (Coord x = first; x <= last; ++x) {
    Coord y = row_at(x);
    // Rows skipped between two columns go into the earlier column; only those inside count.
    Coord from = y > previous + 1 ? previous + 1 : y + 1, to = y > previous + 1 ? y - 1 : previous - 1;
    from = std::max(from, Coord{0});
    to = std::min(to, static_cast<Coord>(imgstore->rowcnt) - 1);
    if (y > previous + 1 || y < previous - 1)
      for (Coord r = from; r <= to; ++r) Plot(imgstore, x - 1, r, color);
    Plot(imgstore, x, y, color);
    previous = y;
  }
  return 1;
}

// Whole turns off an angle as the repeated subtractions would take them, in one step.
double DownTo360(double angle) { return angle > 360 ? angle - 360 * std::ceil((angle - 360) / 360) : angle; }
double UpFrom(double angle, double floor) {
  return angle < floor ? angle + 360 * std::ceil((floor - angle) / 360) : angle;
}

struct Box {
  Coord x1, y1, x2, y2;
};

Box Ordered(Coord x1, Coord y1, Coord x2, Coord y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Curves trace their whole outline, inside the raster or not: a box no image could hold is
// refused rather than walked for minutes.
bool Drawable(const Box& box) { return box.x2 - box.x1 <= kMaxImageSide && box.y2 - box.y1 <= kMaxImageSide; }

struct Point {
  Coord x, y;
};

// The arc's outline; start and end receive its first and last points. The arc proper puts its
// centre on whole pixels, the pie keeps the fractions.
void Arc(ImgStore* imgstore, Box box, double startangle, double endangle, unsigned char color, bool whole_centre,
         Point* start, Point* end, double* cxout, double* cyout) {
  Coord w = box.x2 - box.x1, h = box.y2 - box.y1;
  double rx = w / 2.0, ry = h / 2.0;
  double cx = box.x1 + rx, cy = box.y1 + ry;
  if (whole_centre) cx = std::trunc(cx), cy = std::trunc(cy);
  double thetae = endangle - 90, thetas = startangle - 90;
  thetae = DownTo360(thetae);
  thetas = UpFrom(DownTo360(thetas), 0);
  thetae = UpFrom(thetae, thetas);
  thetas *= 0.0174532925;
  thetae *= 0.0174532925;
  double step = 6.2831853 / (3.14159265 * static_cast<double>(std::max(w, h)) * 1 / 3);
  auto point_of = [&](double theta) {
    return Point{static_cast<Coord>(std::floor(cx + rx * std::cos(theta) + 0.5)),
                 static_cast<Coord>(std::floor(cy + ry * std::sin(theta) + 0.5))};
  };
  Point previous = point_of(thetas);
  *start = previous;
  for (double theta = thetas; theta < thetae; theta += step) {
    Point p = point_of(theta);
    Line(imgstore, previous.x, previous.y, p.x, p.y, color);
    previous = p;
  }
  Point p = point_of(thetae);
  Line(imgstore, previous.x, previous.y, p.x, p.y, color);
  *end = p;
  *cxout = cx;
  *cyout = cy;
}

void Pie(ImgStore* imgstore, Box box, double startangle, double endangle, unsigned char color) {
  // The arc is drawn first so that its end points are known; the lines it shares with the radii
  // are the same pixels whichever comes first.
  Point start, end;
  double cx, cy;
  Arc(imgstore, box, startangle, endangle, color, false, &start, &end, &cx, &cy);
  Coord centrex = static_cast<Coord>(cx), centrey = static_cast<Coord>(cy);
  Line(imgstore, centrex, centrey, start.x, start.y, color);
  Line(imgstore, centrex, centrey, end.x, end.y, color);
}

// Sets every pixel 4-connected to (x, y), 0-based, through pixels not of the colour.
void FloodFill(ImgStore* imgstore, int x, int y, unsigned char color) {
  if (!imgstore->inside(x, y) || imgstore->at(x, y) == color) return;
  std::vector<std::pair<int, int>> stack;
  stack.reserve(5000);
  stack.emplace_back(x, y);
  auto push = [&](int px, int py) {
    if (imgstore->inside(px, py) && imgstore->at(px, py) != color) stack.emplace_back(px, py);
  };
  while (!stack.empty()) {
    auto [px, py] = stack.back();
    stack.pop_back();
    if (imgstore->at(px, py) == color) continue;
    imgstore->at(px, py) = color;
    push(px + 1, py);
    push(px - 1, py);
    push(px, py + 1);
    push(px, py - 1);
  }
}

int FillPie(ImgStore* imgstore, Box box, double startangle, double endangle, unsigned char color) {
  Coord w = box.x2 - box.x1, h = box.y2 - box.y1;
  if (!Drawable(box) || (w + 10) * (h + 10) > kMaxScratchPixels) return 0;
  ImgStorePtr scratch = ImgStoreCreate(static_cast<int>(h + 10), static_cast<int>(w + 10), 8);
  std::fill(scratch->pixels.begin(), scratch->pixels.end(), kTransparentIndex);
  Pie(scratch.get(), Box{5, 5, w + 5, h + 5}, startangle, endangle, color);
  // One seed a row: the pixel after the first outline pixel that has another outline pixel to
  // its right. The scan covers the whole scratch, so that small shapes are filled too.
  for (int r = 0; r < scratch->rowcnt; ++r) {
    const unsigned char* row = scratch->row(r);
    const unsigned char* end = row + scratch->colcnt;
    const unsigned char* first = std::find(row, end, color);
    if (first == end || std::find(first + 1, end, color) == end) continue;
    FloodFill(scratch.get(), static_cast<int>(first + 1 - row), r, color);
  }
  ImgStore_bitblt(imgstore, scratch.get(), static_cast<int>(std::max<Coord>(box.x1 - 4, INT_MIN)),
                  static_cast<int>(std::max<Coord>(box.y1 - 4, INT_MIN)));
  return 1;
}

}  // namespace

int ImgStore_drawpoint(ImgStore* imgstore, int x, int y, unsigned char color) {
  if (x < 1 || y < 1 || x > imgstore->colcnt || y > imgstore->rowcnt) return 0;
  imgstore->at(x - 1, y - 1) = color;
  return 1;
}

int ImgStore_drawfillrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color) {
  return FillRect(imgstore, x1, y1, x2, y2, color);
}

int ImgStore_drawrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color) {
  int drawn = FillRect(imgstore, x1, y1, x2, y1, color);
  drawn |= FillRect(imgstore, x1, y2, x2, y2, color);
  drawn |= FillRect(imgstore, x1, y1, x1, y2, color);
  drawn |= FillRect(imgstore, x2, y1, x2, y2, color);
  return drawn;
}

int ImgStore_drawline(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color) {
  return Line(imgstore, x1, y1, x2, y2, color);
}

int ImgStore_DrawArc(ImgStore* imgstore, int x1, int y1, int x2, int y2, double startangle, double endangle,
                     unsigned char color) {
  Box box = Ordered(x1, y1, x2, y2);
  if (!Drawable(box)) return 0;
  Point start, end;
  double cx, cy;
  Arc(imgstore, box, startangle, endangle, color, true, &start, &end, &cx, &cy);
  return 1;
}

int ImgStore_DrawPie(ImgStore* imgstore, int x1, int y1, int x2, int y2, double startangle, double endangle,
                     unsigned char color) {
  Box box = Ordered(x1, y1, x2, y2);
  if (!Drawable(box)) return 0;
  Pie(imgstore, box, startangle, endangle, color);
  return 1;
}

int ImgStore_DrawFillPie(ImgStore* imgstore, int x1, int y1, int x2, int y2, double startangle, double endangle,
                         unsigned char color) {
  return FillPie(imgstore, Ordered(x1, y1, x2, y2), startangle, endangle, color);
}

int ImgStore_drawoval(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color) {
  return ImgStore_DrawArc(imgstore, x1, y1, x2, y2, 90, 450, color);
}

int ImgStore_drawfilloval(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color) {
  return ImgStore_DrawFillPie(imgstore, x1, y1, x2, y2, 90, 450, color);
}

namespace {

// The quarter circle of radius r as projected points, from the top (0, r) round to the side (r, 0).
std::vector<Point> QuarterCircle(Coord r) {
  std::vector<Point> points;
  auto project = [&](double a, double b) {
    double length = std::sqrt(a * a + b * b);
    points.push_back(
        {static_cast<Coord>(std::floor(a * r / length + 0.5)), static_cast<Coord>(std::floor(b * r / length + 0.5))});
  };
  for (Coord a = 0; a <= r; ++a) project(static_cast<double>(a), static_cast<double>(r));
  for (Coord b = r; b >= 0; --b) project(static_cast<double>(r + 1), static_cast<double>(b));
  return points;
}

int RoundRect(ImgStore* imgstore, Box b, Coord radius, unsigned char color, bool filled) {
  Coord r = std::min({radius, (b.x2 - b.x1) / 2, (b.y2 - b.y1) / 2});
  if (radius <= 0 || r <= 0) {
    if (filled) return FillRect(imgstore, b.x1, b.y1, b.x2, b.y2, color);
    return ImgStore_drawrect(imgstore, static_cast<int>(b.x1), static_cast<int>(b.y1), static_cast<int>(b.x2),
                             static_cast<int>(b.y2), color);
  }
  if (!Drawable(b)) return 0;
  Coord left = b.x1 + r, top = b.y1 + r, right = b.x2 - r, bottom = b.y2 - r;
  if (filled) {
    FillRect(imgstore, b.x1, top, b.x2, bottom, color);
  } else {
    FillRect(imgstore, b.x1, top, b.x1, bottom, color);
    FillRect(imgstore, b.x2, top, b.x2, bottom, color);
  }
  FillRect(imgstore, left, b.y1, right, b.y1, color);
  FillRect(imgstore, left, b.y2, right, b.y2, color);
  std::vector<Point> points = QuarterCircle(r);
  for (std::size_t i = 0; i < points.size(); ++i) {
    Point p = points[i];
    if (filled) {
      FillRect(imgstore, left - p.x, top - p.y, right + p.x, top - p.y, color);
      FillRect(imgstore, left - p.x, bottom + p.y, right + p.x, bottom + p.y, color);
    }
    if (i == 0) continue;
    Point q = points[i - 1];
    Line(imgstore, left - q.x, top - q.y, left - p.x, top - p.y, color);
    Line(imgstore, left - q.x, bottom + q.y, left - p.x, bottom + p.y, color);
    Line(imgstore, right + q.x, top - q.y, right + p.x, top - p.y, color);
    Line(imgstore, right + q.x, bottom + q.y, right + p.x, bottom + p.y, color);
  }
  return 1;
}

}  // namespace

int ImgStore_drawroundrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, int radius, unsigned char color) {
  return RoundRect(imgstore, Ordered(x1, y1, x2, y2), radius, color, false);
}

int ImgStore_drawfillroundrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, int radius, unsigned char color) {
  return RoundRect(imgstore, Ordered(x1, y1, x2, y2), radius, color, true);
}

int ImgStore_fill(ImgStore* imgstore, int x, int y, unsigned char color) {
  FloodFill(imgstore, x - 1, y - 1, color);
  return 1;
}
