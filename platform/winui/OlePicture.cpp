/*
 * Decodes pictures from streams and draws them through GDI, and provides the global-memory stream
 * they usually come from. OleLoadPicture drains the stream, lets Qt identify and decode the bytes,
 * turns the image into a bitmap or icon handle and wraps that handle with the original bytes in a
 * CLoadedPicture. Rendering uses the handle, while saving writes the untouched bytes back. Both
 * classes start with one reference, which belongs to the caller, and delete themselves when
 * Release takes the count to zero.
 */
#include "platform/winui/OlePicture.h"

#include "platform/win32/GlobalMemory.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/WinUser.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <atomic>
#include <cstring>
#include <vector>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace {
// HIMETRIC units per inch, and the pixels per inch sizes are given for.
const int kHimetricPerInch = 2540;
const int kPixelsPerInch = 96;

// One position serves both Read and Write, so a read after a write starts where the write ended.
// m_used marks the end of the content and may be smaller than the block, because growth leaves
// spare room.
class CGlobalStream : public IStream {
public:
    CGlobalStream(HGLOBAL memory, bool owned) : m_memory(memory), m_owned(owned) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The decremented value is kept in a local because the object, and m_refs with it, may be
        // gone by the return.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (count && !data)
            return STG_E_INVALIDPOINTER;
        const SIZE_T end = m_position + count;
        if (end > GlobalSize(m_memory)) {
            // Only a block the stream owns is replaced by a larger one.
            if (!m_owned)
                return STG_E_MEDIUMFULL;
            // Asking for at least twice the old size keeps repeated small writes from copying the
            // block each time. An empty block written with 10,000 bytes becomes 10,000 bytes; one
            // more byte then asks for 20,000.
            HGLOBAL larger = GlobalAlloc(GMEM_MOVEABLE, std::max<SIZE_T>(end, GlobalSize(m_memory) * 2));
            if (!larger)
                return STG_E_MEDIUMFULL;
            memcpy(GlobalLock(larger), GlobalLock(m_memory), m_used);
            GlobalUnlock(larger);
            GlobalUnlock(m_memory);
            // The old handle dies here, so one fetched through Memory() before a growing write
            // must be fetched again.
            GlobalFree(m_memory);
            m_memory = larger;
        }
        BYTE* base = static_cast<BYTE*>(GlobalLock(m_memory));
        memcpy(base + m_position, data, count);
        GlobalUnlock(m_memory);
        m_position = end;
        m_used = std::max(m_used, end);
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Read(void* data, ULONG count, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (count && !data)
            return STG_E_INVALIDPOINTER;
        // At the end of the content this gives 0, and Read then succeeds with a count of 0.
        // OleLoadPicture relies on that count to stop.
        const SIZE_T left = m_used > m_position ? m_used - m_position : 0;
        const ULONG n = (ULONG)std::min<SIZE_T>(count, left);
        if (n) {
            const BYTE* base = static_cast<const BYTE*>(GlobalLock(m_memory));
            memcpy(data, base + m_position, n);
            GlobalUnlock(m_memory);
        }
        m_position += n;
        if (read)
            *read = n;
        return S_OK;
    }
    HGLOBAL Memory() const { return m_memory; }
    void SetUsed(SIZE_T used) { m_used = used; }
    // The cast gives null for a null pointer and for streams of another class, which
    // GetHGlobalFromStream turns into E_INVALIDARG.
    static CGlobalStream* From(IStream* stream) { return dynamic_cast<CGlobalStream*>(stream); }

private:
    // Private, so the stream can only end through Release. A block that is not owned is left to
    // its caller.
    ~CGlobalStream() override
    {
        if (m_owned && m_memory)
            GlobalFree(m_memory);
    }
    std::atomic<ULONG> m_refs{1};
    HGLOBAL m_memory;
    bool m_owned;
    SIZE_T m_position = 0;
    SIZE_T m_used = 0;
};

// Takes ownership of the handle and keeps the encoded bytes beside it. Width and height are stored
// in pixels and converted to HIMETRIC on request.
class CLoadedPicture : public IPicture {
public:
    CLoadedPicture(QByteArray bytes, HGDIOBJ handle, SHORT type, int width, int height)
        : m_bytes(std::move(bytes)), m_handle(handle), m_type(type), m_width(width), m_height(height)
    {
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    // The handle is lent, not copied: it stops being valid when the picture's last reference is
    // released.
    HRESULT get_Handle(OLE_HANDLE* handle) override
    {
        if (!handle)
            return E_POINTER;
        *handle = (OLE_HANDLE)m_handle;
        return S_OK;
    }
    HRESULT get_Type(SHORT* type) override
    {
        if (!type)
            return E_POINTER;
        *type = m_type;
        return S_OK;
    }
    // For example, 640 pixels give 640 * 2540 / 96 = 16933 HIMETRIC after rounding.
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override
    {
        if (!width)
            return E_POINTER;
        *width = MulDiv(m_width, kHimetricPerInch, kPixelsPerInch);
        return S_OK;
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override
    {
        if (!height)
            return E_POINTER;
        *height = MulDiv(m_height, kHimetricPerInch, kPixelsPerInch);
        return S_OK;
    }
    HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                   OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override
    {
        if (!dc)
            return E_INVALIDARG;
        if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0)
            return S_OK;
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        get_Width(&hmWidth);
        get_Height(&hmHeight);
        // The extents divide in the MulDiv calls below, so they must be positive.
        if (hmWidth <= 0 || hmHeight <= 0)
            return E_FAIL;
        // HIMETRIC runs up from the bottom edge; pixels run down from the top.
        const int left = MulDiv(xSrc, m_width, hmWidth);
        const int right = MulDiv(xSrc + cxSrc, m_width, hmWidth);
        // With ySrc = hmHeight and cySrc = -hmHeight, top is 0 and bottom is m_height, which draws
        // the picture upright. With ySrc = 0 and cySrc = hmHeight the two swap, the source height
        // turns negative and StretchBlt flips the picture.
        const int top = MulDiv(hmHeight - ySrc, m_height, hmHeight);
        const int bottom = MulDiv(hmHeight - (ySrc + cySrc), m_height, hmHeight);
        if (m_type == PICTYPE_ICON) {
            return DrawIconEx(dc, x, y, (HICON)m_handle, cx, cy, 0, nullptr, DI_NORMAL) ? S_OK : E_FAIL;
        }
        HDC memory = CreateCompatibleDC(dc);
        if (!memory)
            return E_OUTOFMEMORY;
        HGDIOBJ old = SelectObject(memory, m_handle);
        // COLORONCOLOR takes source pixels as they are instead of blending them. The DC belongs to
        // the caller, so its former mode is put back after the blit.
        const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        BOOL ok = StretchBlt(dc, x, y, cx, cy, memory, left, top, right - left, bottom - top, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
        // The picture's bitmap must leave the memory DC before that DC is deleted, so that it can
        // be selected again on the next Render.
        SelectObject(memory, old);
        DeleteDC(memory);
        return ok ? S_OK : E_FAIL;
    }
    HRESULT SaveAsFile(IStream* stream, BOOL, LONG* size) override
    {
        if (size)
            *size = 0;
        if (!stream)
            return E_POINTER;
        ULONG written = 0;
        // Writing the loaded bytes rather than encoding the bitmap again means a JPEG loses
        // nothing by being saved.
        HRESULT hr = stream->Write(m_bytes.constData(), (ULONG)m_bytes.size(), &written);
        if (FAILED(hr))
            return hr;
        if (size)
            *size = (LONG)written;
        return S_OK;
    }

private:
    ~CLoadedPicture() override
    {
        // Icons and bitmaps need different destroy calls, so m_type must match the kind of handle
        // passed to the constructor.
        if (m_type == PICTYPE_ICON)
            DestroyIcon((HICON)m_handle);
        else
            DeleteObject(m_handle);
    }
    std::atomic<ULONG> m_refs{1};
    QByteArray m_bytes;
    HGDIOBJ m_handle;
    SHORT m_type;
    int m_width, m_height;
};

// The Qt format names of the kinds read.
bool IsReadKind(const QByteArray& format, bool* icon)
{
    *icon = format == "ico";
    return format == "bmp" || format == "jpeg" || format == "jpg" || format == "gif" || format == "ico";
}
}

// On failure *stream is null, if stream was given, and a block passed in still belongs to the
// caller.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    bool fresh = memory == nullptr;
    if (fresh) {
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!memory)
            return E_OUTOFMEMORY;
    } else if (!IsGlobalBlock(memory)) {
        return E_INVALIDARG;
    }
    // A block allocated here is owned whatever deleteOnRelease says, so it is freed with the
    // stream and may grow.
    CGlobalStream* s = new (std::nothrow) CGlobalStream(memory, fresh || deleteOnRelease);
    if (!s) {
        if (fresh)
            GlobalFree(memory);
        return E_OUTOFMEMORY;
    }
    // The block's bytes are the stream's content.
    s->SetUsed(fresh ? 0 : GlobalSize(memory));
    *stream = s;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory)
{
    if (!memory)
        return E_INVALIDARG;
    *memory = nullptr;
    CGlobalStream* s = CGlobalStream::From(stream);
    if (!s)
        return E_INVALIDARG;
    *memory = s->Memory();
    return S_OK;
}

// On success the caller receives one reference. Once the picture pointer has been checked, it is
// cleared first, so every later failure leaves it null.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, REFIID riid, void** picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!stream)
        return E_POINTER;
    if (!(riid == IID_IPicture) && !(riid == IID_IUnknown))
        return E_NOINTERFACE;
    if (size < 0)
        return E_INVALIDARG;
    QByteArray bytes;
    BYTE chunk[65536];
    for (;;) {
        ULONG want = sizeof chunk;
        // With size 100,000 the loop asks for 65,536 bytes, then 34,464, then stops at 0. With
        // size 0 it asks for full chunks until Read fails or returns nothing.
        if (size > 0)
            want = (ULONG)std::min<LONGLONG>(want, (LONGLONG)size - bytes.size());
        if (want == 0)
            break;
        ULONG got = 0;
        if (FAILED(stream->Read(chunk, want, &got)) || got == 0)
            break;
        bytes.append((const char*)chunk, (qsizetype)got);
    }
    if (bytes.isEmpty())
        return CTL_E_INVALIDPICTURE;

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The kind is judged from the content, not from a file name. The probe may move the buffer,
    // hence the seek before decoding.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    bool icon = false;
    if (!IsReadKind(format, &icon))
        return CTL_E_INVALIDPICTURE;
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    // Any orientation stored in the file is ignored, so the pixels and sizes are those of the
    // image as encoded.
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    // Checking the declared size first avoids decoding a picture that is too large. The product is
    // taken in long long because two int dimensions can overflow an int.
    if (declared.isValid() && (long long)declared.width() * declared.height() > winui::kMaxBitmapPixels)
        return E_OUTOFMEMORY;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return CTL_E_INVALIDPICTURE;
    // Repeated on the decoded image, since a reader may be unable to declare a size beforehand.
    if ((long long)image.width() * image.height() > winui::kMaxBitmapPixels)
        return E_OUTOFMEMORY;

    HGDIOBJ handle = nullptr;
    if (icon) {
        // ARGB32 keeps the icon's transparency; bitmaps take RGB32, which has no alpha.
        QImage color = image.convertToFormat(QImage::Format_ARGB32);
        handle = winui::NewIcon(color, QImage(), true, 0, 0);
    } else {
        handle = winui::NewBitmap(image.convertToFormat(QImage::Format_RGB32));
    }
    if (!handle)
        return E_OUTOFMEMORY;
    CLoadedPicture* p = new (std::nothrow)
        CLoadedPicture(bytes, handle, icon ? PICTYPE_ICON : PICTYPE_BITMAP, image.width(), image.height());
    // No picture exists to own the handle yet, so it has to be destroyed here by kind.
    if (!p) {
        if (icon)
            DestroyIcon((HICON)handle);
        else
            DeleteObject(handle);
        return E_OUTOFMEMORY;
    }
    *picture = static_cast<IPicture*>(p);
    return S_OK;
}
