/*
 * Draws the preview pictures stored in Office documents, as metafile or bitmap, scaled to the size
 * asked for. RegisterOle2Thumbnails hands the one painter to the summary code, which reaches it
 * through its interface.
 */
#include "office/ui/Ole2ThumbnailPainter.h"

#include "office/Ole2Summary.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/Metafile.h"

namespace {

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

class COle2ThumbnailPainter : public IOle2ThumbnailPainter {
public:
    BOOL DrawMetafile(HDC__* dc, const COle2Thumbnail& t, int width, int height) override
    {
        METAFILEPICT picture{t.mapMode, t.width, t.height, nullptr};
        HENHMETAFILE metafile = SetWinMetaFileBits(t.bitsLength, t.bits, nullptr, &picture);
        if (!metafile)
            return FALSE;
        RECT box{0, 0, width, height};
        BOOL ok = PlayEnhMetaFile(dc, metafile, &box);
        DeleteEnhMetaFile(metafile);
        return ok;
    }

    BOOL DrawDib(HDC__* dc, const COle2Thumbnail& t, int width, int height) override
    {
        // 40 bytes is the plain bitmap info header; the fields read below lie within it.
        if (t.bitsLength < 40)
            return FALSE;
        DWORD headerSize = Le32(t.bits);
        if (headerSize < 40 || headerSize > t.bitsLength)
            return FALSE;
        WORD bitCount = (WORD)(t.bits[14] | (t.bits[15] << 8));
        DWORD colors = Le32(t.bits + 32);
        // A count of 0 means a full palette: 8 bits give 256 colors.
        if (!colors && bitCount <= 8)
            colors = 1u << bitCount;
        // The pixels start after header, masks (compression 3) and palette: 40 + 0 + 256 * 4 =
        // 1064 for a full 8-bit palette.
        size_t info = headerSize + (Le32(t.bits + 16) == 3 ? 12 : 0) + (size_t)colors * 4;
        if (info > t.bitsLength)
            return FALSE;
        return StretchDIBitsChecked(dc, 0, 0, width, height, 0, 0, t.width, t.height, t.bits + info,
                                    t.bitsLength - info, t.bits, info, DIB_RGB_COLORS, SRCCOPY) > 0;
    }
};
}

void RegisterOle2Thumbnails()
{
    // Static, because the registered pointer is used after this function returns.
    static COle2ThumbnailPainter painter;
    RegisterOle2ThumbnailPainter(&painter);
}
