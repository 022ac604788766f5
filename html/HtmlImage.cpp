#include "html/HtmlImage.h"

#include "html/HtmlImageCache.h"
#include "html/HtmlRendererBase.h"

#include "platform/win32/GlobalMemory.h"
#include "platform/win32/Sync.h"
#include "platform/winui/OlePicture.h"

#include <cstdlib>
#include <cstring>

CHtmlImage::CHtmlImage(const char* url, CHtmlRendererBase* host, CHtmlImageCache* cache, int background)
    : m_state(0), m_bitmap(nullptr), m_url(strdup(url ? url : "")), m_bytes(nullptr), m_length(0),
      m_ready(CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_width(0), m_height(0), m_host(host), m_cache(cache),
      m_finished(0), m_background(background ? 1 : 0)
{
}

CHtmlImage::~CHtmlImage()
{
    FreeBitmap();
    free(m_url);
    free(m_bytes);
    if (m_ready)
        CloseHandle(m_ready);
}

void CHtmlImage::Load(bool cancelled)
{
    if (m_host && !cancelled) {
        int length = 0;
        char* bytes = m_host->FetchUrl(m_url, &length);
        if (bytes && length >= 0) {
            m_bytes = bytes;
            m_length = length;
        } else {
            free(bytes);
        }
    }
    // The event publishes the bytes to the UI thread.
    SetEvent(m_ready);
    m_finished.store(1, std::memory_order_release);
}

namespace {

// The picture in the bytes as a screen-compatible bitmap; null when the
// bytes are no picture the layer reads.
HBITMAP DecodePicture(const char* bytes, int length)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, (SIZE_T)length);
    if (!block)
        return nullptr;
    memcpy(GlobalLock(block), bytes, (size_t)length);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(block, FALSE, &stream) != S_OK || !stream) {
        GlobalFree(block);
        return nullptr;
    }
    IPicture* picture = nullptr;
    HRESULT hr = OleLoadPicture(stream, length, TRUE, IID_IPicture, reinterpret_cast<void**>(&picture));
    stream->Release();
    GlobalFree(block);
    if (hr != S_OK || !picture)
        return nullptr;
    HBITMAP copy = nullptr;
    OLE_HANDLE handle = 0;
    SHORT type = 0;
    if (picture->get_Type(&type) == S_OK && type == PICTYPE_BITMAP && picture->get_Handle(&handle) == S_OK &&
        handle) {
        HBITMAP source = reinterpret_cast<HBITMAP>(handle);
        BITMAP info{};
        if (GetObject(source, sizeof info, &info) && info.bmWidth > 0 && info.bmHeight > 0) {
            HDC screen = GetDC(nullptr);
            copy = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
            if (copy) {
                HDC from = CreateCompatibleDC(screen);
                HDC to = CreateCompatibleDC(screen);
                HGDIOBJ oldFrom = SelectObject(from, source);
                HGDIOBJ oldTo = SelectObject(to, copy);
                BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
                SelectObject(from, oldFrom);
                SelectObject(to, oldTo);
                DeleteDC(from);
                DeleteDC(to);
            }
            ReleaseDC(nullptr, screen);
        }
    }
    picture->Release();
    return copy;
}

} // namespace

int CHtmlImage::Decode(int waitFlag)
{
    if (m_bitmap)
        return 1;
    if (m_ready) {
        if (WaitForSingleObject(m_ready, waitFlag ? INFINITE : 0) != WAIT_OBJECT_0)
            return 0;
        CloseHandle(m_ready);
        m_ready = nullptr;
    }
    if (m_bytes && m_length > 0)
        m_bitmap = DecodePicture(m_bytes, m_length);
    if (!m_bitmap && m_cache)
        m_bitmap = m_cache->GetPlaceholder();
    BITMAP info{};
    if (m_bitmap && GetObject(m_bitmap, sizeof info, &info)) {
        m_width = (int)info.bmWidth;
        m_height = (int)info.bmHeight;
    }
    return m_bitmap ? 1 : 0;
}

void CHtmlImage::FitSize(int* width, int* height) const
{
    if (!width || !height)
        return;
    if (*width != 0 && *height == 0 && m_width != 0)
        *height = (int)((long long)m_height * *width / m_width);
    else if (*height != 0 && *width == 0 && m_height != 0)
        *width = (int)((long long)m_width * *height / m_height);
    if (*width == 0)
        *width = m_width;
    if (*height == 0)
        *height = m_height;
}

void CHtmlImage::DrawBitmap(HDC dc, int x, int y, int w, int h, bool stretch) const
{
    if (!dc || !m_bitmap)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    if (stretch)
        StretchBlt(dc, x, y, w, h, memory, 0, 0, m_width, m_height, SRCCOPY);
    else
        BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

void CHtmlImage::Draw(HDC dc, int x, int y, int w, int h) const
{
    DrawBitmap(dc, x, y, w, h, false);
}

void CHtmlImage::DrawStretched(HDC dc, int x, int y, int w, int h) const
{
    DrawBitmap(dc, x, y, w, h, true);
}

void CHtmlImage::FreeBitmap()
{
    if (m_bitmap && (!m_cache || m_bitmap != m_cache->GetPlaceholder()))
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}
