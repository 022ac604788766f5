// The render operations of the preview window: the item opened through an
// entry reader, its kind and size sniffed, a bitmap of that size made and
// the drawing routine of the kind run into it; and the imaging kit's and the
// camera raw decoder's drawing routines.
#include "preview/ui/PreviewWnd.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/SystemInfo.h"
#include "platform/winui/CxImage.h"
#include "preview/CameraRawDecoder.h"
#include "preview/PreviewDocumentServices.h"
#include "preview/ui/BmpDraw.h"
#include "preview/ui/GifDraw.h"
#include "preview/ui/JpegDraw.h"
#include "preview/ui/KitFileAdapter.h"
#include "preview/ui/MpegFirstFrame.h"
#include "preview/ui/PcxDraw.h"
#include "preview/ui/Picture.h"
#include "preview/ui/PreviewDrawingRecords.h"
#include "preview/ui/PsdDraw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

const int RAW_MAX_WIDTH = 5000;
const int RAW_MAX_HEIGHT = 3000;
// The side the old systems' rule shrinks camera pictures by.
const int RAW_OLD_SYSTEM_SIDE = 1800;

bool IsOldWindows()
{
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionEx(&version) && version.dwPlatformId == 1;
}

// Progress of the camera raw drawing, in thumbnail mode only.
void RawProgress(int mode, int percent)
{
    if (mode == RENDER_THUMBNAIL)
        ReportPreviewProgress(percent);
}

void FillWhite(HDC dc, int width, int height)
{
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    RECT r{0, 0, width, height};
    ::FillRect(dc, &r, white);
    ::DeleteObject(white);
}

// A bitmap compatible with dc (the screen's when dc is null), or null.
CBitmap* MakeBitmap(HDC dc, int width, int height)
{
    std::unique_ptr<CBitmap> bitmap(new (std::nothrow) CBitmap);
    if (!bitmap || !bitmap->Attach(::CreateCompatibleBitmap(dc, width, height)))
        return nullptr;
    return bitmap.release();
}

void DeleteBitmap(CBitmap*& bitmap)
{
    if (bitmap) {
        bitmap->DeleteObject();
        delete bitmap;
        bitmap = nullptr;
    }
}

// The wait cursor, shown only by the interface thread.
class CRenderWaitCursor {
public:
    explicit CRenderWaitCursor(CCmdTarget* target) : m_target(target) { m_target->BeginWaitCursor(); }
    ~CRenderWaitCursor() { m_target->EndWaitCursor(); }

private:
    CCmdTarget* m_target;
};

} // namespace

int CPreviewWnd::OpenItem(CFileRecord* record, CEntryReader& reader, int* kind, int* width, int* height, int mode,
                          CProgressCtrl* progress)
{
    if (!record || !m_document || !m_document->IsSourceSet())
        return -1;
    PreviewProgressCtrl = progress;
    if (mode == RENDER_THUMBNAIL && progress)
        ReportPreviewProgress(0);
    reader.SetVolume(m_document->m_volume);
    const BOOL opened = m_extentCount && m_extents
                            ? reader.OpenClusterList(record, (DWORD)m_extentCount, m_extents, TRUE)
                            : reader.Open(record, m_document->m_engine.m_freeTestFatCopy, TRUE);
    if (!opened)
        return 0;
    *kind = SniffPreviewKind(record, &reader, width, height, mode);
    if (*kind == 0 || *width > kMaxRenderSide || *height > kMaxRenderSide) {
        reader.Close();
        return 0;
    }
    return 1;
}

int CPreviewWnd::DrawKind(int kind, CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height, int mode)
{
    switch (kind) {
    case PREVIEW_JPEG:
        return DrawJpegToBitmap(reader, dc, bitmap, width, height, width, height);
    case PREVIEW_PCX:
        return DrawPcxToBitmap(reader, dc, bitmap, width, height);
    case PREVIEW_GIF:
        return DrawGifToBitmap(reader, dc, bitmap, width, height);
    case PREVIEW_BMP:
        return DrawBmpToDc(reader, dc, bitmap, width, height);
    case PREVIEW_TIFF:
        return DrawTiffWithKit(reader, dc, width, height);
    case PREVIEW_PSD:
        return DrawPsdToBitmap(reader, dc, bitmap, width, height);
    case PREVIEW_PNG: {
        std::lock_guard<std::mutex> lock(KitDecodeLock());
        return DrawPngWithKit(reader, dc, bitmap, width, height);
    }
    case PREVIEW_MPEG:
        return DrawMpegFirstFrame(reader, dc, bitmap, width, height, mode);
    default:
        if (kind >= PREVIEW_RAW_FIRST && kind <= PREVIEW_RAW_LAST)
            return DrawCameraRaw(reader, dc, bitmap, width, height, mode);
        return 0;
    }
}

int CPreviewWnd::RenderIntoWindowBitmap(CDC* windowDc, int mode)
{
    KeepDrawnBmp = mode == RENDER_VIEW ? 1 : 0;
    ReleasePicture();
    CEntryReader reader;
    int kind = 0, width = 0, height = 0;
    const int opened = OpenItem(m_record, reader, &kind, &width, &height, mode, nullptr);
    if (opened < 0)
        return 1;
    if (opened == 0)
        return 0;
    m_kind = kind;
    if (mode == RENDER_PREVIEWER && (kind == PREVIEW_OFFICE || kind == PREVIEW_OOXML)) {
        width = kOfficeWidth;
        height = kOfficeHeight;
    }
    m_width = width;
    m_height = height;
    m_imageWidth = width;
    m_imageHeight = height;

    // The window's DC (the screen's without a window) unless the caller gives one.
    HDC target = windowDc ? windowDc->m_hDC : nullptr;
    HDC owned = nullptr;
    if (!target) {
        owned = ::GetDC(m_hWnd);
        target = owned;
    }
    HDC memory = target ? ::CreateCompatibleDC(target) : nullptr;
    m_bitmap = memory ? MakeBitmap(target, width, height) : nullptr;
    if (!m_bitmap) {
        if (memory)
            ::DeleteDC(memory);
        if (owned)
            ::ReleaseDC(m_hWnd, owned);
        reader.Close();
        if (mode == RENDER_VIEW)
            ReleasePicture();
        return 0;
    }
    int result;
    {
        CRenderWaitCursor wait(this);
        HGDIOBJ previous = ::SelectObject(memory, (HBITMAP)m_bitmap->m_hObject);
        FillWhite(memory, width, height);
        CDC dc;
        dc.Attach(memory);
        result = DrawKind(kind, &reader, &dc, m_bitmap, width, height, mode);
        if (mode == RENDER_PREVIEWER && kind == PREVIEW_OFFICE) {
            // A document without a summary stream shows no summary of an earlier one.
            m_title.Empty();
            m_subject.Empty();
            m_author.Empty();
            m_date.Empty();
            m_application.Empty();
            m_created = SYSTEMTIME{};
            m_saved = SYSTEMTIME{};
            if (IPreviewDocumentServices* services = GetPreviewDocumentServices()) {
                CPreviewSummary summary;
                const int parsed = services->DrawSummary(&reader, memory, kOfficeWidth, kOfficeHeight, &summary);
                if (parsed > 0) {
                    m_hasSummary = 1;
                    result = 1;
                    m_title = summary.m_title;
                    m_subject = summary.m_author;
                    m_author = summary.m_author;
                    m_date = summary.m_fourth;
                    m_application = summary.m_application;
                    m_created = summary.m_created;
                    m_saved = summary.m_saved;
                } else if (parsed == 0) {
                    m_hasSummary = 0;
                }
            }
        }
        dc.Detach();
        ::SelectObject(memory, previous);
        ::DeleteDC(memory);
        if (owned)
            ::ReleaseDC(m_hWnd, owned);
        reader.Close();
    }
    if (!result && mode == RENDER_VIEW)
        ReleasePicture();
    return result;
}

int CPreviewWnd::RenderForPreviewer()
{
    return RenderIntoWindowBitmap(nullptr, RENDER_PREVIEWER);
}

int CPreviewWnd::RenderForView(CDC* windowDc)
{
    return RenderIntoWindowBitmap(windowDc, RENDER_VIEW);
}

int CPreviewWnd::RenderThumbnail(CFileRecord* record, CDC* screenDc, CDC* thumbnailDc, CBitmap** thumbnail,
                                 int boxWidth, int boxHeight, CProgressCtrl* progress)
{
    if (thumbnail)
        *thumbnail = nullptr;
    KeepDrawnBmp = 0;
    ReleasePicture();
    if (!thumbnail || !thumbnailDc || boxWidth < 1 || boxHeight < 2)
        return 0;
    CEntryReader reader;
    int kind = 0, w = 0, h = 0;
    if (OpenItem(record, reader, &kind, &w, &h, RENDER_THUMBNAIL, progress) <= 0)
        return 0;
    m_imageWidth = w;
    m_imageHeight = h;
    HDC screen = screenDc ? screenDc->m_hDC : nullptr;
    HDC thumbDc = thumbnailDc->m_hDC;

    // An empty size makes a 1 x 1 bitmap, as GDI does, so the kind's routine
    // decides.
    CBitmap* scratch = w <= 0 || h <= 0 ? MakeBitmap(screen, 1, 1) : MakeBitmap(screen, w, h);
    if (!scratch) {
        // A white thumbnail for a picture too large to hold.
        CBitmap* white = MakeBitmap(screen, boxWidth, boxHeight - 1);
        reader.Close();
        if (!white)
            return 0;
        HGDIOBJ previous = ::SelectObject(thumbDc, (HBITMAP)white->m_hObject);
        FillWhite(thumbDc, boxWidth, boxHeight);
        ::SelectObject(thumbDc, previous);
        *thumbnail = white;
        return 1;
    }
    CBitmap* box = MakeBitmap(screen, boxWidth, boxHeight - 1);
    if (!box) {
        reader.Close();
        DeleteBitmap(scratch);
        return 0;
    }

    HPALETTE previousScreen = screen ? SelectFixedPalette(screen) : nullptr;
    HPALETTE previousThumb = SelectFixedPalette(thumbDc);
    HDC memory = ::CreateCompatibleDC(screen);
    HGDIOBJ previousScratch = nullptr, previousBox = nullptr;
    int result = 0;
    {
        CRenderWaitCursor wait(this);
        if (memory) {
            previousScratch = ::SelectObject(memory, (HBITMAP)scratch->m_hObject);
            FillWhite(memory, w, h);
            previousBox = ::SelectObject(thumbDc, (HBITMAP)box->m_hObject);
            FillWhite(thumbDc, boxWidth, boxHeight);
            CDC dc;
            dc.Attach(memory);
            const int drawn = DrawKind(kind, &reader, &dc, scratch, w, h, RENDER_THUMBNAIL);
            dc.Detach();
            switch (kind) {
            case PREVIEW_JPEG:
            case PREVIEW_PCX:
            case PREVIEW_GIF:
            case PREVIEW_BMP:
            case PREVIEW_PSD:
                // Whatever was drawn is shown.
                result = 1;
                break;
            default:
                result = drawn ? 1 : 0;
                break;
            }
            if (result && w > 0 && h > 0) {
                ::SetStretchBltMode(thumbDc, COLORONCOLOR);
                const double sx = (double)boxWidth / w, sy = (double)boxHeight / h;
                const double s = sx >= sy ? sy : sx;
                int drawnWidth = w, drawnHeight = h;
                if (sx < 1 || sy < 1) {
                    drawnWidth = (int)(w * s);
                    drawnHeight = (int)(h * s);
                }
                ::StretchBlt(thumbDc, (boxWidth - drawnWidth) / 2, (boxHeight - drawnHeight) / 2, drawnWidth,
                             drawnHeight, memory, 0, 0, w, h, SRCCOPY);
            }
        }
        if (previousThumb)
            ::SelectPalette(thumbDc, previousThumb, FALSE);
        if (previousScreen)
            ::SelectPalette(screen, previousScreen, FALSE);
        if (memory) {
            ::SelectObject(thumbDc, previousBox);
            ::SelectObject(memory, previousScratch);
            ::DeleteDC(memory);
        }
        reader.Close();
        DeleteBitmap(scratch);
    }
    if (!result) {
        ReleasePicture();
        DeleteBitmap(box);
        return 0;
    }
    *thumbnail = box;
    return 1;
}

int DrawPngWithKit(CEntryReader* reader, CDC* dc, CBitmap*, int width, int height)
{
    if (!reader || !dc)
        return 0;
    CKitFileAdapter file(reader);
    file.Seek(0, 0);
    CxImagePNG image;
    if (!image.Decode(&file))
        return 0;
    return image.Draw(dc->m_hDC, 0, 0, width, height) ? 1 : 0;
}

int DrawTiffWithKit(CEntryReader* reader, CDC* dc, int width, int height)
{
    if (!reader || !dc)
        return 0;
    CxImageTIF::SwitchWarningsOff();
    CKitFileAdapter file(reader);
    file.Seek(0, 0);
    CxImageTIF image;
    if (!image.Decode(&file))
        return 0;
    return image.Draw(dc->m_hDC, 0, 0, width, height) ? 1 : 0;
}

int DrawCameraRaw(CEntryReader* reader, CDC* dc, CBitmap*, int width, int height, int mode)
{
    if (!reader || !dc || width <= 0 || height <= 0 || width > RAW_MAX_WIDTH || height > RAW_MAX_HEIGHT)
        return 0;
    int sourceWidth = width, sourceHeight = height;
    int displayWidth = width, displayHeight = height;
    const bool oldWindows = IsOldWindows();
    if (oldWindows && (width == RAW_OLD_SYSTEM_SIDE || height == RAW_OLD_SYSTEM_SIDE)) {
        reader->Seek(0);
        CCameraRawDecoder probe;
        char make[64], model[64];
        if (probe.GetImageInfo(reader, &sourceWidth, &sourceHeight, make, model, mode) == -1 || sourceWidth <= 0 ||
            sourceHeight <= 0 || sourceWidth > RAW_MAX_WIDTH || sourceHeight > RAW_MAX_HEIGHT)
            return 0;
        if (sourceWidth < sourceHeight)
            displayWidth = sourceWidth * RAW_OLD_SYSTEM_SIDE / sourceHeight;
        else
            displayHeight = sourceHeight * RAW_OLD_SYSTEM_SIDE / sourceWidth;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = sourceWidth;
    info.bmiHeader.biHeight = -sourceHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    memcpy(LastDibHeader, &info.bmiHeader, sizeof info.bmiHeader);

    CCameraRawDecoder decoder;
    decoder.Attach(reader);
    const size_t pixels = (size_t)sourceWidth * sourceHeight;
    // The JPEG the file carries, drawn at its own size.
    auto drawEmbedded = [&]() {
        RawProgress(mode, 30);
        const size_t capacity = std::max(pixels * 3, (size_t)std::max(decoder.GetThumbnailLength(), 0));
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[capacity]);
        if (!buffer)
            return 0;
        RawProgress(mode, 50);
        const int length =
            decoder.ReadEmbeddedPreview(buffer.get(), capacity > 0x7FFFFFFF ? 0x7FFFFFFF : (int)capacity);
        RawProgress(mode, 70);
        if (length == -1)
            return 0;
        CPicture picture;
        picture.LoadFromBuffer(buffer.get(), length);
        RawProgress(mode, 90);
        picture.UpdateSizeOnDC(dc);
        picture.Show(dc, CRect(0, 0, picture.m_width, picture.m_height));
        RawProgress(mode, 100);
        return 1;
    };
    if (mode == RENDER_THUMBNAIL) {
        RawProgress(mode, 5);
        decoder.m_progressWindow = PreviewProgressCtrl ? PreviewProgressCtrl->m_hWnd : nullptr;
        decoder.m_progressMode = 1;
        if (decoder.FindEmbeddedPreview() == 1)
            return drawEmbedded();
    }
    if (decoder.Identify() == 1) {
        // A body whose sensor data the loaders do not know: its own picture.
        if (mode != RENDER_THUMBNAIL && decoder.FindEmbeddedPreview() == 1)
            return drawEmbedded();
        return 0;
    }
    RawProgress(mode, 10);
    const size_t capacity = pixels * 4;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[capacity]);
    if (!buffer)
        return 0;
    RawProgress(mode, 15);
    if (!decoder.DecodeToDib(buffer.get(), capacity))
        return 0;
    ::StretchDIBits(dc->m_hDC, 0, 0, displayWidth, displayHeight, 0, 0, sourceWidth, sourceHeight, buffer.get(),
                    &info, DIB_RGB_COLORS, SRCCOPY);
    if (mode == RENDER_VIEW) {
        BITMAPINFOHEADER last;
        memcpy(&last, LastDibHeader, sizeof last);
        last.biWidth = displayWidth;
        last.biHeight = oldWindows ? displayHeight : -displayHeight;
        memcpy(LastDibHeader, &last, sizeof last);
    }
    RawProgress(mode, 100);
    return 1;
}
