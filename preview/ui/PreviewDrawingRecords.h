// Records the picture drawing routines share: the header of the bitmap drawn
// last, the kept copy of a BMP drawn for the view, the progress bar they
// report to (all per thread, so a thumbnail worker and the interface share
// nothing), the fixed 256-colour palette (one per process) and the DIB block
// helpers.
#pragma once

#include "platform/win32/GlobalMemory.h"
#include "platform/win32/Win32Types.h"
#include "platform/winui/Gdi.h"

class CProgressCtrl;

// BITMAPINFOHEADER of the last JPEG, GIF, BMP or camera RAW drawing, and room
// for one colour entry.
const int LAST_DIB_HEADER_BYTES = 44;
extern thread_local BYTE LastDibHeader[LAST_DIB_HEADER_BYTES];
// A whole BMP (header, colour table, pixels) as last drawn for the view; null
// when none.
extern thread_local HGLOBAL KeptBmpCopy;
// 1 while the view draws: the BMP drawing keeps its copy only then.
extern thread_local DWORD KeepDrawnBmp;
// The bar the drawing reports to, or null.
extern thread_local CProgressCtrl* PreviewProgressCtrl;
// Bytes of the block the last AllocDibBlock of this thread made.
extern thread_local SIZE_T DibBlockBytes;

// PBM_SETPOS with percent to PreviewProgressCtrl: sent on the bar's own
// thread, posted from any other; nothing without a bar.
void ReportPreviewProgress(int percent);
// Frees KeptBmpCopy and sets it to null.
void FreeKeptBmpCopy();

// The 256 entries of the fixed palette in their order.
const PALETTEENTRY* FixedPaletteEntries();
// A new palette of the fixed entries, or null.
HPALETTE CreateFixedPalette();
// Selects the fixed palette (made on first use) into dc as a background
// palette and realizes it; the palette selected before, or null (nothing
// selected) when the palette cannot be made.
HPALETTE SelectFixedPalette(HDC dc);
// Deletes the fixed palette; the next selection makes it again.
void DeleteFixedPalette();

// A zeroed moveable block of a 40-byte header, its colour table and the rows
// of a width x height DIB of 1, 4, 8 or 24 bits (the request rounded up; more
// than 24 gives 4); null when it cannot be allocated.
HGLOBAL AllocDibBlock(int width, int height, ULONGLONG bitsPerPixel);
// Colour entries of a DIB with a 40-byte or 12-byte core header.
WORD DibColorCount(const void* header);
// Bytes of that colour table: 4 an entry for a 40-byte header, else 3.
WORD DibColorTableBytes(const void* header);
