// The first image of a GIF drawn row by row into a bitmap.
#pragma once

#include "platform/win32/Win32Types.h"

class CBitmap;
class CDC;
class CEntryReader;
class CStructureBytes;

// 1 once the first image separator was reached (the image drawn as far as
// its data go) or at a zero byte where a block should start; 0 for no GIF,
// a trailer before any image, or a read failure. The image is laid out at
// the bitmap's width and height.
int DrawGifToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height);
// The image behind its separator, with table (256 entries of red, green,
// blue and a spare byte) as the colours; 1 when decoded. Pixels of the
// transparent index (-1: none) leave the bitmap as it was.
int DrawGifImage(CStructureBytes& bytes, CDC* dc, CBitmap* bitmap, int width, int height, BYTE* table,
                 int transparent = -1);
// Past the extension behind its introducer: 1, or 0 on a read failure or an
// unknown label. A graphic control sets transparent to its transparent
// index, or -1 when it has none.
int SkipGifExtension(CStructureBytes& bytes, int* transparent = nullptr);
// Past data sub-blocks up to the terminator: 1, or 0 on a read failure.
int SkipGifSubBlocks(CStructureBytes& bytes);
// The next row of an interlaced image of height rows, from this thread's
// pass state (row -8, pass 0 at first).
int NextInterlacedGifRow(int height);
