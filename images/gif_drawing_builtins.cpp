// Drawing on the current frame in the current colour, with explicit corners or from the pen.
#include <functional>

#include "images/gif_arguments.h"
#include "images/gif_builtin_support.h"
#include "images/gif_builtins.h"

namespace {

using Primitive = std::function<int(ImgStore*, unsigned char)>;

// Runs a primitive on the current image frame; "TRUE" when it drew (the frame is then marked
// changed and, for a pen form, the pen moves to the given end point).
Data* Draw(Variables& vars, const ImageState& images, const Primitive& primitive, const int* movepen = nullptr) {
  CurrentImage current;
  // GetCurrentImage has already put the reason in TAGRESULTS, so a plain "FALSE" is enough.
  if (!GetCurrentImage(vars, images, &current)) return DataCreateFalse();
  // A primitive that returns 0 ends the call here, before the changed flag or the pen is touched.
  if (!primitive(current.raster, DrawingColor(current.gif))) return DataCreateFalse();
  current.image->changedflag = 1;
  // movepen points to two ints, x and then y. They are read only after the primitive has run, so
  // the primitive cannot see the moved pen.
  if (movepen) Gif(current.gif).penx = movepen[0], Gif(current.gif).peny = movepen[1];
  return DataCreateTrue();
}

// Whole-number arguments; false when one fails its converter.
bool Whole(std::initializer_list<std::pair<const Data*, int*>> args) {
  // Stops at the first bad argument, when earlier outputs may already be written. On false,
  // callers must therefore ignore all the outputs.
  for (auto [data, out] : args) {
    double value;
    // DataToInt has checked the 32-bit range and that there is no fraction, so the cast below
    // loses nothing.
    if (!DataToInt(data, &value)) return false;
    *out = static_cast<int>(value);
  }
  return true;
}

// The stricter converter for single-pixel coordinates: 1 passes, 0 and negative numbers fail.
bool Positive(const Data* data, int* out) {
  double value;
  if (!DataToPosInt(data, &value)) return false;
  *out = static_cast<int>(value);
  return true;
}

// Fractions are kept. When only the end angle is bad, *a has already been written, so both outputs
// count only on true.
bool Angles(const Data* start, const Data* end, double* a, double* b) {
  return DataToFloat(start, a) && DataToFloat(end, b);
}

// The box from four whole corner arguments.
struct Box {
  // The corners stay in the order the arguments came in, so x1 may be greater than x2 and y1
  // greater than y2.
  int x1, y1, x2, y2;
};
// Pairs each argument with its field; the box is fully set only when this returns true.
bool Corners(const Data* x1, const Data* y1, const Data* x2, const Data* y2, Box* box) {
  return Whole({{x1, &box->x1}, {y1, &box->y1}, {x2, &box->x2}, {y2, &box->y2}});
}

// The pen's box to (x, y); false without a current GIF or for a bad argument.
bool PenBox(Variables& vars, const ImageState& images, const Data* x, const Data* y, Box* box) {
  // Looked up before the arguments are converted, so a missing current GIF leaves its reason in
  // TAGRESULTS even when the arguments are bad too.
  Data* gif = CurrentGif(vars, images);
  if (!gif || !Whole({{x, &box->x2}, {y, &box->y2}})) return false;
  // The pen is used as stored, without the one that GIFPOINTER adds. With the pen at (4, 9) and
  // the arguments 20 and 30, the box is 4, 9, 20, 30.
  box->x1 = Gif(gif).penx, box->y1 = Gif(gif).peny;
  return true;
}

using BoxPrimitive = int (*)(ImgStore*, int, int, int, int, unsigned char);
using RadiusPrimitive = int (*)(ImgStore*, int, int, int, int, int, unsigned char);
using AnglePrimitive = int (*)(ImgStore*, int, int, int, int, double, double, unsigned char);

// Binds the box to the primitive, leaving only the raster and the colour for Draw to supply. The
// lambda captures by reference, which works because Draw calls it before returning and does not
// keep it.
Data* DrawBox(Variables& vars, const ImageState& images, BoxPrimitive primitive, const Box& box,
              const int* movepen = nullptr) {
  return Draw(
      vars, images, [&](ImgStore* r, unsigned char c) { return primitive(r, box.x1, box.y1, box.x2, box.y2, c); },
      movepen);
}

// The common path of the shapes with two explicit corners. It passes no movepen, so the pen stays
// where it was.
Data* DrawCorners(Variables& vars, const ImageState& images, BoxPrimitive primitive, const Data* x1, const Data* y1,
                  const Data* x2, const Data* y2) {
  Box box;
  if (!Corners(x1, y1, x2, y2, &box)) return DataCreateFalse();
  return DrawBox(vars, images, primitive, box);
}

// Serves both the corner forms, which pass a null movepen, and the pen forms, which pass their end
// point.
Data* DrawRounded(Variables& vars, const ImageState& images, RadiusPrimitive primitive, const Box& box,
                  const Data* radius, const int* movepen) {
  int r;
  // The radius is converted before Draw runs, so a bad one leaves the frame and the pen alone.
  if (!Whole({{radius, &r}})) return DataCreateFalse();
  return Draw(
      vars, images,
      [&](ImgStore* raster, unsigned char c) { return primitive(raster, box.x1, box.y1, box.x2, box.y2, r, c); },
      movepen);
}

// The counterpart of DrawRounded for arcs and pies: two angles take the place of the radius, and
// they are checked before anything is drawn.
Data* DrawAngles(Variables& vars, const ImageState& images, AnglePrimitive primitive, const Box& box,
                 const Data* startangle, const Data* endangle, const int* movepen) {
  double a, b;
  if (!Angles(startangle, endangle, &a, &b)) return DataCreateFalse();
  return Draw(
      vars, images,
      [&](ImgStore* raster, unsigned char c) { return primitive(raster, box.x1, box.y1, box.x2, box.y2, a, b, c); },
      movepen);
}

// The common path of the pen shapes that need no more than a box: the pen gives the first corner,
// the arguments the second.
Data* PenDraw(Variables& vars, const ImageState& images, BoxPrimitive primitive, const Data* x, const Data* y) {
  Box box;
  if (!PenBox(vars, images, x, y, &box)) return DataCreateFalse();
  // The end point lives in this function's frame, which outlasts the Draw call that reads it.
  int to[2] = {box.x2, box.y2};
  return DrawBox(vars, images, primitive, box, to);
}

// Three checks come before the pen moves: PenBox must accept the end point, DrawRounded the
// radius, and the primitive must report that it drew.
Data* PenRounded(Variables& vars, const ImageState& images, RadiusPrimitive primitive, const Data* x, const Data* y,
                 const Data* radius) {
  Box box;
  if (!PenBox(vars, images, x, y, &box)) return DataCreateFalse();
  int to[2] = {box.x2, box.y2};
  return DrawRounded(vars, images, primitive, box, radius, to);
}

Data* PenAngles(Variables& vars, const ImageState& images, AnglePrimitive primitive, const Data* x2, const Data* y2,
                const Data* startangle, const Data* endangle) {
  Box box;
  if (!PenBox(vars, images, x2, y2, &box)) return DataCreateFalse();
  // The pen goes to the second corner of the box whatever the angles are, so it need not end up on
  // the curve.
  int to[2] = {box.x2, box.y2};
  return DrawAngles(vars, images, primitive, box, startangle, endangle, to);
}

// The GIF is fetched here just to read the pen; Draw then fetches it again together with the
// raster. With no movepen passed, the pen stays in place.
Data* AtPen(Variables& vars, const ImageState& images, int (*primitive)(ImgStore*, int, int, unsigned char)) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  int x = Gif(gif).penx, y = Gif(gif).peny;
  return Draw(vars, images, [&](ImgStore* raster, unsigned char c) { return primitive(raster, x, y, c); });
}

Data* AtPoint(Variables& vars, const ImageState& images, int (*primitive)(ImgStore*, int, int, unsigned char),
              const Data* x, const Data* y) {
  int px, py;
  // Checked before Draw, so a coordinate below 1 answers "FALSE" without a look at the current GIF
  // and without a reason.
  if (!Positive(x, &px) || !Positive(y, &py)) return DataCreateFalse();
  return Draw(vars, images, [&](ImgStore* raster, unsigned char c) { return primitive(raster, px, py, c); });
}

}  // namespace

Data* GifDrawPoint(Variables& vars, const ImageState& images, const Data* x, const Data* y) {
  return AtPoint(vars, images, ImgStore_drawpoint, x, y);
}
// The fill gets a start point and the drawing colour; how far it spreads is up to the raster
// routine.
Data* GifFill(Variables& vars, const ImageState& images, const Data* x, const Data* y) {
  return AtPoint(vars, images, ImgStore_fill, x, y);
}
// Uses the same raster routine as GifDrawPoint, but with the stored pen in place of checked
// arguments.
Data* GifPenPoint(Variables& vars, const ImageState& images) { return AtPen(vars, images, ImgStore_drawpoint); }
Data* GifPenFill(Variables& vars, const ImageState& images) { return AtPen(vars, images, ImgStore_fill); }

// The box here is just a pair of end points: (x1, y1) is the start and (x2, y2) the end.
Data* GifDrawLine(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                  const Data* y2) {
  return DrawCorners(vars, images, ImgStore_drawline, x1, y1, x2, y2);
}
Data* GifDrawRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                  const Data* y2) {
  return DrawCorners(vars, images, ImgStore_drawrect, x1, y1, x2, y2);
}
Data* GifDrawFillRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                      const Data* y2) {
  return DrawCorners(vars, images, ImgStore_drawfillrect, x1, y1, x2, y2);
}
Data* GifDrawOval(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                  const Data* y2) {
  return DrawCorners(vars, images, ImgStore_drawoval, x1, y1, x2, y2);
}
Data* GifDrawFillOval(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                      const Data* y2) {
  return DrawCorners(vars, images, ImgStore_drawfilloval, x1, y1, x2, y2);
}

// Converts the corners itself, since DrawRounded expects a finished box; the null at the end keeps
// the pen still.
Data* GifDrawRoundRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                       const Data* y2, const Data* radius) {
  Box box;
  if (!Corners(x1, y1, x2, y2, &box)) return DataCreateFalse();
  return DrawRounded(vars, images, ImgStore_drawroundrect, box, radius, nullptr);
}
Data* GifDrawFillRoundRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                           const Data* y2, const Data* radius) {
  Box box;
  if (!Corners(x1, y1, x2, y2, &box)) return DataCreateFalse();
  return DrawRounded(vars, images, ImgStore_drawfillroundrect, box, radius, nullptr);
}

// Follows the same two stages as the rounded rectangles: corners first, then the angles inside
// DrawAngles, so any bad argument stops the call before the frame is looked up.
Data* GifDrawArc(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                 const Data* y2, const Data* startangle, const Data* endangle) {
  Box box;
  if (!Corners(x1, y1, x2, y2, &box)) return DataCreateFalse();
  return DrawAngles(vars, images, ImgStore_DrawArc, box, startangle, endangle, nullptr);
}
Data* GifDrawPie(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                 const Data* y2, const Data* startangle, const Data* endangle) {
  Box box;
  if (!Corners(x1, y1, x2, y2, &box)) return DataCreateFalse();
  return DrawAngles(vars, images, ImgStore_DrawPie, box, startangle, endangle, nullptr);
}
Data* GifDrawFillPie(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                     const Data* y2, const Data* startangle, const Data* endangle) {
  Box box;
  if (!Corners(x1, y1, x2, y2, &box)) return DataCreateFalse();
  return DrawAngles(vars, images, ImgStore_DrawFillPie, box, startangle, endangle, nullptr);
}

// After a line from (0, 0) to (10, 5) the pen is at (10, 5), and the next call starts there.
Data* GifPenLine(Variables& vars, const ImageState& images, const Data* x, const Data* y) {
  return PenDraw(vars, images, ImgStore_drawline, x, y);
}
Data* GifPenRect(Variables& vars, const ImageState& images, const Data* x, const Data* y) {
  return PenDraw(vars, images, ImgStore_drawrect, x, y);
}
Data* GifPenFillRect(Variables& vars, const ImageState& images, const Data* x, const Data* y) {
  return PenDraw(vars, images, ImgStore_drawfillrect, x, y);
}
Data* GifPenOval(Variables& vars, const ImageState& images, const Data* x, const Data* y) {
  return PenDraw(vars, images, ImgStore_drawoval, x, y);
}
Data* GifPenFillOval(Variables& vars, const ImageState& images, const Data* x, const Data* y) {
  return PenDraw(vars, images, ImgStore_drawfilloval, x, y);
}
// The radius is looked at after the pen's box, so when there is no current GIF that reason is
// reported first.
Data* GifPenRoundRect(Variables& vars, const ImageState& images, const Data* x, const Data* y, const Data* radius) {
  return PenRounded(vars, images, ImgStore_drawroundrect, x, y, radius);
}
Data* GifPenFillRoundRect(Variables& vars, const ImageState& images, const Data* x, const Data* y, const Data* radius) {
  return PenRounded(vars, images, ImgStore_drawfillroundrect, x, y, radius);
}
// The pen supplies the first corner of the box around the arc, not the point where the arc starts.
Data* GifPenDrawArc(Variables& vars, const ImageState& images, const Data* x2, const Data* y2, const Data* startangle,
                    const Data* endangle) {
  return PenAngles(vars, images, ImgStore_DrawArc, x2, y2, startangle, endangle);
}
Data* GifPenDrawPie(Variables& vars, const ImageState& images, const Data* x2, const Data* y2, const Data* startangle,
                    const Data* endangle) {
  return PenAngles(vars, images, ImgStore_DrawPie, x2, y2, startangle, endangle);
}
Data* GifPenDrawFillPie(Variables& vars, const ImageState& images, const Data* x2, const Data* y2,
                        const Data* startangle, const Data* endangle) {
  return PenAngles(vars, images, ImgStore_DrawFillPie, x2, y2, startangle, endangle);
}

Data* GifSetPointer(Variables& vars, const ImageState& images, const Data* newx, const Data* newy) {
  Data* gif = CurrentGif(vars, images);
  int x, y;
  // Both numbers go into locals first, so a bad y cannot leave the pen with only its x changed.
  // Zero and negative whole numbers are accepted.
  if (!gif || !Whole({{newx, &x}, {newy, &y}})) return DataCreateFalse();
  Gif(gif).penx = x, Gif(gif).peny = y;
  return DataCreateTrue();
}

Data* GifPointer(Variables& vars, const ImageState& images, const Data* name) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  // One more than what GIFSETPOINTER stored.
  Data* table = DataCreateText();
  // Adding 1.0 makes the sum a double, so a pen at the largest int does not overflow.
  DataPutIndex(table, 0, 0, NumberToText(Gif(gif).penx + 1.0));
  DataPutIndex(table, 0, 1, NumberToText(Gif(gif).peny + 1.0));
  // StoreResult takes over the table, so it needs no freeing here even when the name is unusable.
  return StoreResult(vars, name, table);
}
