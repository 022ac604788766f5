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

struct HDC__;

// Draws thumbnails for ParseSummaryInformation with draw 1 into the box
// (0, 0, width, height) of a DC. The drawing layer registers it at
// start-up; without one nothing is drawn.
class IOle2ThumbnailPainter {
public:
    virtual ~IOle2ThumbnailPainter() = default;
    virtual BOOL DrawMetafile(HDC__* dc, const COle2Thumbnail& thumbnail, int width, int height) = 0;
    virtual BOOL DrawDib(HDC__* dc, const COle2Thumbnail& thumbnail, int width, int height) = 0;
};

// Not owned; null unregisters. Returns the painter registered before.
IOle2ThumbnailPainter* RegisterOle2ThumbnailPainter(IOle2ThumbnailPainter* painter);
