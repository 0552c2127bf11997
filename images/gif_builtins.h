// The image built-ins of the page language. Each answers a new value: "TRUE" or "FALSE", with
// results stored in the variable an argument names.
#pragma once

#include "core/data.h"
#include "images/image_state.h"

struct Settings;

// The current GIF and its frame.
Data* IsGif(const Data* name);
Data* GifSetCurrent(ImageState& images, const Data* name);
Data* GifCurrent(const ImageState& images, const Data* varname);
Data* GifSetFrame(const ImageState& images, const Data* n);
Data* GifFrame(const ImageState& images, const Data* varname);

// Colours.
Data* GifSetColor(const ImageState& images, const Data* color);
Data* GifColor(const ImageState& images, const Data* varname);
Data* GifGetColors(const ImageState& images, const Data* varname);
Data* GifColorToColor(const ImageState& images, const Data* fromcolordata, const Data* tocolordata);
Data* GifPenColorToColor(const ImageState& images, const Data* tocolordata);

// Images and frames.
Data* IsGifFile(const Settings& settings, const Data* filename);
Data* GifLoad(const Settings& settings, const Data* filename, const Data* varname);
Data* GifSave(const Settings& settings, const Data* filename, const Data* varname);
Data* GifNew(const Data* varname);
Data* GifGet(const ImageState& images, const Data* fieldname, const Data* returnname);
Data* GifEdit(const ImageState& images, const Data* fieldname, const Data* newvalue);
Data* GifStat(const ImageState& images, const Data* returnname);
Data* GifNewFrame(const ImageState& images, const Data* fromindexdata, const Data* type);
Data* GifCopyFrame(const ImageState& images, const Data* fromvarname, const Data* fromindexdata);
Data* GifInsFrame(const ImageState& images, const Data* fromvarname, const Data* fromindexdata);
Data* GifDelFrame(const ImageState& images);
Data* GifFrameGet(const ImageState& images, const Data* fieldname, const Data* returnname);
Data* GifFrameEdit(const ImageState& images, const Data* fieldname, const Data* newvalue);
Data* GifSetOffset(const ImageState& images, const Data* newx, const Data* newy);
Data* GifFrameClip(const ImageState& images, const Data* newwidth, const Data* newheight);
Data* GifScaleFrame(const ImageState& images, const Data* scalex, const Data* scaley);
Data* GifScaleGif(const ImageState& images, const Data* scalex, const Data* scaley);
Data* GifPaste(const ImageState& images, const Data* fromgifname, const Data* frame, const Data* origx,
               const Data* origy);
Data* GifCut(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
             const Data* togifname, const Data* toframe);
Data* GifDrop(const ImageState& images);

// Drawing on the current frame in the current colour.
Data* GifDrawPoint(const ImageState& images, const Data* x, const Data* y);
Data* GifFill(const ImageState& images, const Data* x, const Data* y);
Data* GifDrawLine(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawRect(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawFillRect(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawRoundRect(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
                       const Data* radius);
Data* GifDrawFillRoundRect(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
                           const Data* radius);
Data* GifDrawOval(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawFillOval(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawArc(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
                 const Data* startangle, const Data* endangle);
Data* GifDrawPie(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
                 const Data* startangle, const Data* endangle);
Data* GifDrawFillPie(const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
                     const Data* startangle, const Data* endangle);

// Drawing from the pen.
Data* GifSetPointer(const ImageState& images, const Data* newx, const Data* newy);
Data* GifPointer(const ImageState& images, const Data* name);
Data* GifPenPoint(const ImageState& images);
Data* GifPenFill(const ImageState& images);
Data* GifPenLine(const ImageState& images, const Data* x, const Data* y);
Data* GifPenRect(const ImageState& images, const Data* x, const Data* y);
Data* GifPenFillRect(const ImageState& images, const Data* x, const Data* y);
Data* GifPenRoundRect(const ImageState& images, const Data* x, const Data* y, const Data* radius);
Data* GifPenFillRoundRect(const ImageState& images, const Data* x, const Data* y, const Data* radius);
Data* GifPenOval(const ImageState& images, const Data* x, const Data* y);
Data* GifPenFillOval(const ImageState& images, const Data* x, const Data* y);
Data* GifPenDrawArc(const ImageState& images, const Data* x2, const Data* y2, const Data* startangle,
                    const Data* endangle);
Data* GifPenDrawPie(const ImageState& images, const Data* x2, const Data* y2, const Data* startangle,
                    const Data* endangle);
Data* GifPenDrawFillPie(const ImageState& images, const Data* x2, const Data* y2, const Data* startangle,
                        const Data* endangle);

// Bitmap fonts and text.
Data* GifLoadFont(const Settings& settings, const Data* filename, const Data* varname);
Data* GifSaveFont(const Settings& settings, const Data* filename, const Data* varname);
Data* GifConstructFontTransparent(const Settings& settings, const Data* directory, const Data* outputfile, const Data* ignorew, const Data* ignorex,
                                  const Data* ignorey, const Data* ignorez, const Data* transparentcolor);
Data* GifMakeFontTransparent(const Settings& settings, const Data* directory, const Data* outputfile, const Data* ignorew, const Data* ignorex,
                             const Data* ignorey, const Data* ignorez, const Data* transparentcolor);
Data* GifFontAddFont(const ImageState& images, const Data* varname);
Data* GifSetFont(const ImageState& images, const Data* name);
Data* GifFont(const ImageState& images, const Data* returnfontname);
Data* GifSetFontRes(const ImageState& images, const Data* n);
Data* GifGetFontRes(const ImageState& images, const Data* name);
Data* GifSetFontAlignRes(const ImageState& images, const Data* n);
Data* GifGetFontAlignRes(const ImageState& images, const Data* name);
Data* GifFontDotsPerInch(const ImageState& images, const Data* name);
Data* GifFontAlignDotsPerInch(const ImageState& images, const Data* name);
Data* GifFontWidth(const ImageState& images, const Data* name);
Data* GifFontHeight(const ImageState& images, const Data* name);
Data* GifFontAscending(const ImageState& images, const Data* name);
Data* GifFontDescending(const ImageState& images, const Data* name);
Data* GifStringWidth(const ImageState& images, const Data* string, const Data* name);
Data* GifDrawText(const ImageState& images, const Data* string, const Data* xleft, const Data* ybaseline,
                  const Data* ignorecolor);
Data* GifPenDrawText(const ImageState& images, const Data* string);
