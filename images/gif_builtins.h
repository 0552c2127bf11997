// The image built-ins of the page language. Each answers a new value: "TRUE" or "FALSE", with
// results stored in the variable an argument names.
#pragma once

#include "core/data.h"

struct Settings;

// The current GIF and its frame.
Data* IsGif(const Data* name);
Data* GifSetCurrent(const Data* name);
Data* GifCurrent(const Data* varname);
Data* GifSetFrame(const Data* n);
Data* GifFrame(const Data* varname);

// Colours.
Data* GifSetColor(const Data* color);
Data* GifColor(const Data* varname);
Data* GifGetColors(const Data* varname);
Data* GifColorToColor(const Data* fromcolordata, const Data* tocolordata);
Data* GifPenColorToColor(const Data* tocolordata);

// Images and frames.
Data* IsGifFile(const Settings& settings, const Data* filename);
Data* GifLoad(const Settings& settings, const Data* filename, const Data* varname);
Data* GifSave(const Settings& settings, const Data* filename, const Data* varname);
Data* GifNew(const Data* varname);
Data* GifGet(const Data* fieldname, const Data* returnname);
Data* GifEdit(const Data* fieldname, const Data* newvalue);
Data* GifStat(const Data* returnname);
Data* GifNewFrame(const Data* fromindexdata, const Data* type);
Data* GifCopyFrame(const Data* fromvarname, const Data* fromindexdata);
Data* GifInsFrame(const Data* fromvarname, const Data* fromindexdata);
Data* GifDelFrame();
Data* GifFrameGet(const Data* fieldname, const Data* returnname);
Data* GifFrameEdit(const Data* fieldname, const Data* newvalue);
Data* GifSetOffset(const Data* newx, const Data* newy);
Data* GifFrameClip(const Data* newwidth, const Data* newheight);
Data* GifScaleFrame(const Data* scalex, const Data* scaley);
Data* GifScaleGif(const Data* scalex, const Data* scaley);
Data* GifPaste(const Data* fromgifname, const Data* frame, const Data* origx, const Data* origy);
Data* GifCut(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* togifname, const Data* toframe);
Data* GifDrop();

// Drawing on the current frame in the current colour.
Data* GifDrawPoint(const Data* x, const Data* y);
Data* GifFill(const Data* x, const Data* y);
Data* GifDrawLine(const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawRect(const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawFillRect(const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawRoundRect(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* radius);
Data* GifDrawFillRoundRect(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* radius);
Data* GifDrawOval(const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawFillOval(const Data* x1, const Data* y1, const Data* x2, const Data* y2);
Data* GifDrawArc(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* startangle, const Data* endangle);
Data* GifDrawPie(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* startangle, const Data* endangle);
Data* GifDrawFillPie(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* startangle,
                     const Data* endangle);

// Drawing from the pen.
Data* GifSetPointer(const Data* newx, const Data* newy);
Data* GifPointer(const Data* name);
Data* GifPenPoint();
Data* GifPenFill();
Data* GifPenLine(const Data* x, const Data* y);
Data* GifPenRect(const Data* x, const Data* y);
Data* GifPenFillRect(const Data* x, const Data* y);
Data* GifPenRoundRect(const Data* x, const Data* y, const Data* radius);
Data* GifPenFillRoundRect(const Data* x, const Data* y, const Data* radius);
Data* GifPenOval(const Data* x, const Data* y);
Data* GifPenFillOval(const Data* x, const Data* y);
Data* GifPenDrawArc(const Data* x2, const Data* y2, const Data* startangle, const Data* endangle);
Data* GifPenDrawPie(const Data* x2, const Data* y2, const Data* startangle, const Data* endangle);
Data* GifPenDrawFillPie(const Data* x2, const Data* y2, const Data* startangle, const Data* endangle);

// Bitmap fonts and text.
Data* GifLoadFont(const Settings& settings, const Data* filename, const Data* varname);
Data* GifSaveFont(const Settings& settings, const Data* filename, const Data* varname);
Data* GifConstructFontTransparent(const Settings& settings, const Data* directory, const Data* outputfile, const Data* ignorew, const Data* ignorex,
                                  const Data* ignorey, const Data* ignorez, const Data* transparentcolor);
Data* GifMakeFontTransparent(const Settings& settings, const Data* directory, const Data* outputfile, const Data* ignorew, const Data* ignorex,
                             const Data* ignorey, const Data* ignorez, const Data* transparentcolor);
Data* GifFontAddFont(const Data* varname);
Data* GifSetFont(const Data* name);
Data* GifFont(const Data* returnfontname);
Data* GifSetFontRes(const Data* n);
Data* GifGetFontRes(const Data* name);
Data* GifSetFontAlignRes(const Data* n);
Data* GifGetFontAlignRes(const Data* name);
Data* GifFontDotsPerInch(const Data* name);
Data* GifFontAlignDotsPerInch(const Data* name);
Data* GifFontWidth(const Data* name);
Data* GifFontHeight(const Data* name);
Data* GifFontAscending(const Data* name);
Data* GifFontDescending(const Data* name);
Data* GifStringWidth(const Data* string, const Data* name);
Data* GifDrawText(const Data* string, const Data* xleft, const Data* ybaseline, const Data* ignorecolor);
Data* GifPenDrawText(const Data* string);
