// The image built-ins of the page language. Each answers a new value: "TRUE" or "FALSE", with
// results stored in the variable an argument names.
#pragma once

#include "core/data.h"
#include "files/file_context.h"
#include "images/image_state.h"

// A forward declaration is enough, as the built-ins take Variables only by reference.
struct Variables;

// The current GIF and its frame.
Data* IsGif(Variables& vars, const Data* name);
// Takes ImageState non-const, unlike the other built-ins here, because it records the name there.
// The variable must already hold a GIF; on failure the earlier current GIF stays selected.
Data* GifSetCurrent(Variables& vars, ImageState& images, const Data* name);
// Stores the name of the current GIF, not the GIF itself. While no name is set it answers "FALSE"
// and stores nothing.
Data* GifCurrent(Variables& vars, const ImageState& images, const Data* varname);
// Frames count from 1. A number past the last frame answers "FALSE" and leaves the selection as it
// was.
Data* GifSetFrame(Variables& vars, const ImageState& images, const Data* n);
// Stores the number in the form GifSetFrame takes, so a saved frame can be selected again later.
Data* GifFrame(Variables& vars, const ImageState& images, const Data* varname);

// Colours.
Data* GifSetColor(Variables& vars, const ImageState& images, const Data* color);
// Stores the text of a palette entry, the word TRANSPARENT, or an empty cell while no colour is
// set.
Data* GifColor(Variables& vars, const ImageState& images, const Data* varname);
// Collects the colours of all image frames of the GIF, not just the current one, and stores one
// cell for each, highest palette index first. The transparent entry is left out.
Data* GifGetColors(Variables& vars, const ImageState& images, const Data* varname);
// Changes the current frame only. Both colours must be recognised before a pixel is touched.
Data* GifColorToColor(Variables& vars, const ImageState& images, const Data* fromcolordata, const Data* tocolordata);
// The source is the colour set by GifSetColor. With none set this answers "FALSE", whereas the
// drawing built-ins fall back to 255.
Data* GifPenColorToColor(Variables& vars, const ImageState& images, const Data* tocolordata);

// Images and frames.
Data* IsGifFile(const FileContext& cx, const Data* filename);
// The built-ins that take a file name or a directory get a FileContext in place of Variables and
// ImageState.
Data* GifLoad(const FileContext& cx, const Data* filename, const Data* varname);
Data* GifSave(const FileContext& cx, const Data* filename, const Data* varname);
// Gets no ImageState; making the new GIF the current one is a matter for GifSetCurrent.
Data* GifNew(Variables& vars, const Data* varname);
Data* GifGet(Variables& vars, const ImageState& images, const Data* fieldname, const Data* returnname);
Data* GifEdit(Variables& vars, const ImageState& images, const Data* fieldname, const Data* newvalue);
Data* GifStat(Variables& vars, const ImageState& images, const Data* returnname);
Data* GifNewFrame(Variables& vars, const ImageState& images, const Data* fromindexdata, const Data* type);
Data* GifCopyFrame(Variables& vars, const ImageState& images, const Data* fromvarname, const Data* fromindexdata);
Data* GifInsFrame(Variables& vars, const ImageState& images, const Data* fromvarname, const Data* fromindexdata);
Data* GifDelFrame(Variables& vars, const ImageState& images);
Data* GifFrameGet(Variables& vars, const ImageState& images, const Data* fieldname, const Data* returnname);
Data* GifFrameEdit(Variables& vars, const ImageState& images, const Data* fieldname, const Data* newvalue);
Data* GifSetOffset(Variables& vars, const ImageState& images, const Data* newx, const Data* newy);
Data* GifFrameClip(Variables& vars, const ImageState& images, const Data* newwidth, const Data* newheight);
Data* GifScaleFrame(Variables& vars, const ImageState& images, const Data* scalex, const Data* scaley);
Data* GifScaleGif(Variables& vars, const ImageState& images, const Data* scalex, const Data* scaley);
Data* GifPaste(Variables& vars, const ImageState& images, const Data* fromgifname, const Data* frame, const Data* origx,
               const Data* origy);
Data* GifCut(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
             const Data* togifname, const Data* toframe);
Data* GifDrop(Variables& vars, const ImageState& images);

// Drawing on the current frame in the current colour.
Data* GifDrawPoint(Variables& vars, const ImageState& images, const Data* x, const Data* y);
// Like GifDrawPoint it accepts only coordinates of 1 and up, while the shapes given by two corners
// also accept zero and negative whole numbers.
Data* GifFill(Variables& vars, const ImageState& images, const Data* x, const Data* y);
// Arguments are checked before the current GIF is looked up, so a bad corner answers "FALSE"
// without writing a reason to TAGRESULTS. The same holds for the other shapes with explicit
// corners.
Data* GifDrawLine(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                  const Data* y2);
// The corners are passed on in the order given; these built-ins do not sort them.
Data* GifDrawRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                  const Data* y2);
Data* GifDrawFillRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                      const Data* y2);
// The radius must be a whole number. Its sign is not checked at this level, and it reaches the
// raster routine as given.
Data* GifDrawRoundRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                       const Data* y2, const Data* radius);
Data* GifDrawFillRoundRect(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                           const Data* y2, const Data* radius);
// The two corners give the box of the oval, so no centre or radius is asked for.
Data* GifDrawOval(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                  const Data* y2);
Data* GifDrawFillOval(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                      const Data* y2);
// The angles may have fractions, but the corners must be whole. Both angles are passed on as
// given, without any conversion of unit or range.
Data* GifDrawArc(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                 const Data* y2, const Data* startangle, const Data* endangle);
Data* GifDrawPie(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                 const Data* y2, const Data* startangle, const Data* endangle);
Data* GifDrawFillPie(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2,
                     const Data* y2, const Data* startangle, const Data* endangle);

// Drawing from the pen.
Data* GifSetPointer(Variables& vars, const ImageState& images, const Data* newx, const Data* newy);
// Stores two cells, x and then y, each one more than GifSetPointer was given: after 4 and 9 it
// stores 5 and 10.
Data* GifPointer(Variables& vars, const ImageState& images, const Data* name);
// Draws at the pen and leaves the pen where it is, as does GifPenFill.
Data* GifPenPoint(Variables& vars, const ImageState& images);
Data* GifPenFill(Variables& vars, const ImageState& images);
// The pen moves to (x, y) only when the line was drawn, so successive calls join into a connected
// path.
Data* GifPenLine(Variables& vars, const ImageState& images, const Data* x, const Data* y);
// The pen is one corner and (x, y) the other, which becomes the new pen position once the
// rectangle is drawn.
Data* GifPenRect(Variables& vars, const ImageState& images, const Data* x, const Data* y);
Data* GifPenFillRect(Variables& vars, const ImageState& images, const Data* x, const Data* y);
// A radius that is not a whole number answers "FALSE" with both the frame and the pen unchanged.
Data* GifPenRoundRect(Variables& vars, const ImageState& images, const Data* x, const Data* y, const Data* radius);
Data* GifPenFillRoundRect(Variables& vars, const ImageState& images, const Data* x, const Data* y, const Data* radius);
Data* GifPenOval(Variables& vars, const ImageState& images, const Data* x, const Data* y);
Data* GifPenFillOval(Variables& vars, const ImageState& images, const Data* x, const Data* y);
// Afterwards the pen is at (x2, y2), the second corner of the box, and not at the point where the
// arc ends.
Data* GifPenDrawArc(Variables& vars, const ImageState& images, const Data* x2, const Data* y2, const Data* startangle,
                    const Data* endangle);
Data* GifPenDrawPie(Variables& vars, const ImageState& images, const Data* x2, const Data* y2, const Data* startangle,
                    const Data* endangle);
Data* GifPenDrawFillPie(Variables& vars, const ImageState& images, const Data* x2, const Data* y2,
                        const Data* startangle, const Data* endangle);

// Bitmap fonts and text.
Data* GifLoadFont(const FileContext& cx, const Data* filename, const Data* varname);
Data* GifSaveFont(const FileContext& cx, const Data* filename, const Data* varname);
Data* GifConstructFontTransparent(const FileContext& cx, const Data* directory, const Data* outputfile,
                                  const Data* ignorew, const Data* ignorex, const Data* ignorey, const Data* ignorez,
                                  const Data* transparentcolor);
Data* GifMakeFontTransparent(const FileContext& cx, const Data* directory, const Data* outputfile, const Data* ignorew,
                             const Data* ignorex, const Data* ignorey, const Data* ignorez,
                             const Data* transparentcolor);
Data* GifFontAddFont(Variables& vars, const ImageState& images, const Data* varname);
Data* GifSetFont(Variables& vars, const ImageState& images, const Data* name);
Data* GifFont(Variables& vars, const ImageState& images, const Data* returnfontname);
Data* GifSetFontRes(Variables& vars, const ImageState& images, const Data* n);
Data* GifGetFontRes(Variables& vars, const ImageState& images, const Data* name);
Data* GifSetFontAlignRes(Variables& vars, const ImageState& images, const Data* n);
Data* GifGetFontAlignRes(Variables& vars, const ImageState& images, const Data* name);
Data* GifFontDotsPerInch(Variables& vars, const ImageState& images, const Data* name);
Data* GifFontAlignDotsPerInch(Variables& vars, const ImageState& images, const Data* name);
Data* GifFontWidth(Variables& vars, const ImageState& images, const Data* name);
Data* GifFontHeight(Variables& vars, const ImageState& images, const Data* name);
Data* GifFontAscending(Variables& vars, const ImageState& images, const Data* name);
Data* GifFontDescending(Variables& vars, const ImageState& images, const Data* name);
Data* GifStringWidth(Variables& vars, const ImageState& images, const Data* string, const Data* name);
Data* GifDrawText(Variables& vars, const ImageState& images, const Data* string, const Data* xleft,
                  const Data* ybaseline, const Data* ignorecolor);
// Takes only the string; GifDrawText is the form with an explicit position.
Data* GifPenDrawText(Variables& vars, const ImageState& images, const Data* string);
