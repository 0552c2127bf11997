/*
 * Converts between angles and points in both directions: a point gives the angle at which the box
 * centre sees it, and an angle gives a point on the box edge or the inscribed ellipse. Each public
 * function converts its arguments first and returns a FALSE value before any arithmetic when one
 * fails. y grows downwards here, so dy above 0 means below the centre. No state is shared, so
 * calls may come in any order.
 */
#include "images/angle_helpers.h"

#include <algorithm>
#include <cmath>

#include "images/gif_arguments.h"

namespace {

constexpr double kDegreesToRadians = 0.0174532925;
constexpr double kRadiansToDegrees = 57.29577957855229;

// Reads the four corners of a box, whole numbers.
bool ReadBox(const Data* x1, const Data* y1, const Data* x2, const Data* y2, double box[4]) {
  return DataToInt(x1, &box[0]) && DataToInt(y1, &box[1]) && DataToInt(x2, &box[2]) && DataToInt(y2, &box[3]);
}

double TanDegrees(double degrees) { return std::tan(degrees * kDegreesToRadians); }
// Halves go upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
double RoundHalfUp(double value) { return std::floor(value + 0.5); }

// A one-row table of two numbers.
Data* PointResult(double x, double y) {
  Data* result = DataCreateText();
  DataPutIndex(result, 0, 0, NumberToText(x));
  DataPutIndex(result, 1, 0, NumberToText(y));
  return result;
}

}  // namespace

Data* PointToAngle(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* px, const Data* py) {
  double box[4], x, y;
  if (!ReadBox(x1, y1, x2, y2, box) || !DataToInt(px, &x) || !DataToInt(py, &y)) return DataCreateFalse();
  double dx = x - (box[0] + box[2]) / 2;
  double dy = y - (box[1] + box[3]) / 2;
  double angle;
  if (dx == 0 && dy == 0) {
    angle = 0;  // the centre itself has no direction
  } else if (dx == 0) {
    angle = dy > 0 ? 180 : 0;
  } else if (dy == 0) {
    angle = dx > 0 ? 90 : 270;
  } else {
    double d = std::sqrt(dx * dx + dy * dy);
    // atan only covers -90 to 90, so the sign of dx picks the half: dx 1, dy -1 gives -45 and then
    // 45; dx -1, dy -1 gives 45 and then 315.
    double t = std::atan((dy / d) / (dx / d)) * kRadiansToDegrees;
    angle = dx < 0 ? t + 270 : t + 90;
  }
  return DataCreateNumber(angle);
}

Data* AngleToPoint(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* a) {
  double box[4], angle;
  if (!ReadBox(x1, y1, x2, y2, box) || !DataToFloat(a, &angle)) return DataCreateFalse();
  double left = std::min(box[0], box[2]), right = std::max(box[0], box[2]);
  double top = std::min(box[1], box[3]), bottom = std::max(box[1], box[3]);
  double hw = RoundHalfUp((right - left) / 2), hh = RoundHalfUp((bottom - top) / 2);
  double cx = left + hw, cy = top + hh;
  // Down to at most 360 by whole turns, in one step: an angle near 1e13 must not loop.
  if (angle > 360) {
    angle = std::fmod(angle, 360);
    if (angle == 0) angle = 360;
  }
  if (angle == 0) return PointResult(cx, top);
  if (angle == 90) return PointResult(right, cy);
  if (angle == 180) return PointResult(cx, bottom);
  if (angle == 270) return PointResult(left, cy);
  double x, y;
  if (angle > 270) {
    double b = angle - 270;
    x = std::max(RoundHalfUp(cx - TanDegrees(90 - b) * hh), left);
    y = std::max(RoundHalfUp(cy - TanDegrees(b) * hw), top);
  } else if (angle > 180) {
    double b = angle - 180;
    y = std::min(RoundHalfUp(cy + TanDegrees(90 - b) * hw), bottom);
    x = std::max(RoundHalfUp(cx - TanDegrees(b) * hh), left);
  } else if (angle > 90) {
    double b = angle - 90;
    x = std::min(RoundHalfUp(cx + TanDegrees(90 - b) * hh), right);
    y = std::min(RoundHalfUp(cy + TanDegrees(b) * hw), bottom);
  } else {
    // Each formula follows the ray to one edge line, and the clamp settles which edge it meets. In
    // a box from (0, 0) to (100, 50), 45 degrees gives x = 50 + 25 = 75 and y = 25 - 50 = -25,
    // raised to 0: the point (75, 0).
    x = std::min(RoundHalfUp(cx + TanDegrees(angle) * hh), right);
    y = std::max(RoundHalfUp(cy - TanDegrees(90 - angle) * hw), top);
  }
  return PointResult(x, y);
}

Data* AngleToArcPoint(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* a) {
  double box[4], angle;
  if (!ReadBox(x1, y1, x2, y2, box) || !DataToFloat(a, &angle)) return DataCreateFalse();
  // The corners are ordered as the arc orders them, so that the point lies on the arc drawn
  // in the same box whichever corner comes first.
  double left = std::min(box[0], box[2]), top = std::min(box[1], box[3]);
  double rx = std::fabs(box[2] - box[0]) / 2, ry = std::fabs(box[3] - box[1]) / 2;
  double cx = left + rx, cy = top + ry;
  // cos and sin count from the right, so 90 is taken off to put 0 at the top.
  double theta = (angle - 90) * kDegreesToRadians;
  return PointResult(std::floor(rx * std::cos(theta) + 0.5 + cx), std::floor(ry * std::sin(theta) + 0.5 + cy));
}
