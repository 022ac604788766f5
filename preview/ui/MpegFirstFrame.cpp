/*
 * Fetches the first frame of a video by asking the MPEG module twice: once for the frame's header,
 * then again with a buffer sized from it. The pixels go to the bitmap only if both headers agree.
 */
#include "preview/ui/MpegFirstFrame.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/MpegDecodeInterface.h"
#include "preview/ui/PreviewWnd.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

int DrawMpegFirstFrame(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height, int)
{
    // The limits also bound the buffer: 5000 x 3000 at 32 bits is 60 MB.
    if (width <= 0 || height <= 0 || width > MPEG_MAX_WIDTH || height > MPEG_MAX_HEIGHT || !reader || !dc ||
        !bitmap)
        return 0;
    HMODULE module = MpegLibrary();
    auto getInfo = module ? reinterpret_cast<GetMPEGInfoProc>(GetProcAddress(module, "GetMPEGInfo")) : nullptr;
    if (!getInfo)
        return 0;
    // The size first: the buffer holds the frame as the module's header
    // describes it (padded rows), and the module is told its capacity.
    BYTE info[MPEG_INFO_BYTES] = {};
    BYTE second[MPEG_SECOND_BYTES] = {};
    if (!getInfo(reader, info, second))
        return 0;
    BITMAPINFOHEADER header;
    memcpy(&header, info + MPEG_INFO_HEADER, sizeof header);
    // A negative height marks rows stored top first; the row count is its absolute value.
    const LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biSize != sizeof header || header.biWidth != width || rows != height ||
        (header.biBitCount != 24 && header.biBitCount != 32) || header.biCompression != BI_RGB)
        return 0;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 16 bytes, not 15.
    const size_t stride = ((size_t)header.biWidth * header.biBitCount + 31) / 32 * 4;
    const size_t capacity = stride * (size_t)rows;
    std::unique_ptr<BYTE[]> frame(new (std::nothrow) BYTE[capacity]());
    if (!frame)
        return 0;
    // Drops the first answer, so the second call gets cleared blocks plus the buffer.
    memset(info, 0, sizeof info);
    memset(second, 0, sizeof second);
    PutMpegFrameBuffer(info, frame.get(), capacity);
    if (!getInfo(reader, info, second))
        return 0;
    BITMAPINFO bitmapInfo{};
    memcpy(&bitmapInfo.bmiHeader, info + MPEG_INFO_HEADER, sizeof bitmapInfo.bmiHeader);
    // The buffer was sized from the first header; with a different one SetDIBits could read past
    // its end.
    if (memcmp(&bitmapInfo.bmiHeader, &header, sizeof header) != 0)
        return 0;
    ::SetDIBits(dc->m_hDC, (HBITMAP)bitmap->m_hObject, 0, (UINT)height, frame.get(), &bitmapInfo, DIB_RGB_COLORS);
    return 1;
}
