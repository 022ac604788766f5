// The summary stream of a compound document decoded, and its thumbnail
// measured. Thumbnails are clipboard data: a Windows metafile (mapping mode
// and extents in hundredths of a millimetre) or a DIB (pixels).
#pragma once

#include "platform/win32/Win32Types.h"


// Thumbnail clipboard formats.
const DWORD OLE2_CF_METAFILEPICT = 3;
const DWORD OLE2_CF_DIB = 8;

struct COle2Thumbnail {
    DWORD format = 0;     // 0 when the tag names no Windows format
    const BYTE* bits = nullptr;  // metafile bits or the DIB (header first)
    DWORD bitsLength = 0;
    int mapMode = 0;
    int width = 0;   // metafile: hundredths of a millimetre; DIB: pixels
    int height = 0;
};

