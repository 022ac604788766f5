// Drawing of JPEGs into the preview's bitmaps through the JPEG library, and
// the CMYK pixel converters.
#pragma once

#include "platform/win32/Win32Types.h"

class CBitmap;
class CDC;
class CEntryReader;

// Bands of this many bitmap rows are written at a time.
const int JPEG_BAND_ROWS = 100;

// Decodes the JPEG from the reader's start into bitmap (width x height, 24
// bits), bottom-up in bands; ditherBase - row is the dither row. 1 when the
// picture was processed (also for colour spaces that are not drawn), 0 on a
// decoding failure (the rows drawn so far stay). imageWidth is not used.
int DrawJpegToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int imageWidth, int ditherBase, int width,
                     int height);
// Decodes the JPEG into a width x height bitmap, keeping its proportions
// (centred on white); rows and columns are picked by nearest index.
int DrawJpegScaled(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height);

// Adobe CMYK (255: no ink) to blue, green, red: each colour times K / 255.
// rows rows of count pixels each.
void CmykRowToBgr(const BYTE* samples, BYTE* destination, int count, int rows);
// Target pixel i from source pixel sourceCount x i / count.
void CmykRowToBgrScaled(const BYTE* samples, BYTE* destination, int sourceCount, int count);
