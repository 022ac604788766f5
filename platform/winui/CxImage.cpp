/*
 * Holds the decoded pixels and paints them into a DC. A decoder calls Allocate, fills the buffer
 * and sets the alpha flag; Draw then flattens translucent pixels over white and hands the result
 * to the layer's blitter. Width and height are set after the buffer exists and cleared with it,
 * which is what IsValid relies on.
 */
#include "platform/winui/CxImage.h"

#include "platform/winui/DcImpl.h"
#include "platform/winui/GdiObjects.h"

#include <QImage>

#include <new>

bool CxImage::Allocate(DWORD width, DWORD height)
{
    // Destroy clears m_hasAlpha as well, so a decoder has to set the flag after Allocate returns.
    Destroy();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        (long long)width * height > winui::kMaxBitmapPixels)
        return false;
    m_pixels.reset(new (std::nothrow) uint32_t[(size_t)width * height]);
    if (!m_pixels)
        return false;
    m_width = width;
    m_height = height;
    return true;
}

void CxImage::Destroy()
{
    m_width = m_height = 0;
    m_hasAlpha = false;
    m_pixels.reset();
}

bool CxImage::Draw(HDC dc, LONG x, LONG y, LONG cx, LONG cy) const
{
    HDC__* d = winui::DcOf(dc);
    if (!IsValid() || !d)
        return false;
    const size_t count = (size_t)m_width * m_height;
    std::unique_ptr<uint32_t[]> over;
    const uint32_t* bits = m_pixels.get();
    if (m_hasAlpha) {
        // Over white: c * a / 255 + 255 - a, rounded down.
        over.reset(new (std::nothrow) uint32_t[count]);
        if (!over)
            return false;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = m_pixels[i];
            const uint32_t a = p >> 24;
            uint32_t out = 0xFF000000u;
            // A black channel (c = 0) with a = 128 gives 255 * 127 / 255 = 127; a = 0 gives plain
            // white.
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (p >> shift) & 0xFF;
                out |= ((c * a + 255 * (255 - a)) / 255) << shift;
            }
            over[i] = out;
        }
        bits = over.get();
    }
    // The pixels as they are, blitted by the layer without a DIB copy.
    const QImage image(reinterpret_cast<const uchar*>(bits), (int)m_width, (int)m_height, (qsizetype)m_width * 4,
                       QImage::Format_RGB32);
    // The QImage wraps the buffer without copying it, so m_pixels or over must outlive this call.
    winui::BlitImage(d, winui::ToDevice(d, RECT{x, y, x + cx, y + cy}), image, QRect(0, 0, (int)m_width, (int)m_height),
                     false, 0, SRCCOPY, d->state.stretchMode);
    return true;
}
