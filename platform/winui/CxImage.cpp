#include "platform/winui/CxImage.h"

#include "platform/winui/GdiObjects.h"

#include <new>

bool CxImage::Allocate(DWORD width, DWORD height)
{
    Destroy();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        (long long)width * height > winui::kMaxBitmapPixels)
        return false;
    try {
        m_pixels.assign((size_t)width * height, 0xFFFFFFFFu);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void CxImage::Destroy()
{
    m_width = m_height = 0;
    m_hasAlpha = false;
    std::vector<uint32_t>().swap(m_pixels);
}

bool CxImage::Draw(HDC dc, LONG x, LONG y, LONG cx, LONG cy) const
{
    if (!IsValid() || !dc)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = (LONG)m_width;
    info.bmiHeader.biHeight = -(LONG)m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint32_t* bits = m_pixels.data();
    std::vector<uint32_t> over;
    if (m_hasAlpha) {
        // Over white: c * a / 255 + 255 - a, rounded down.
        try {
            over.resize(m_pixels.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t i = 0; i < m_pixels.size(); ++i) {
            const uint32_t p = m_pixels[i];
            const uint32_t a = p >> 24;
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (p >> shift) & 0xFF;
                out |= ((c * a + 255 * (255 - a)) / 255) << shift;
            }
            over[i] = out;
        }
        bits = over.data();
    }
    return ::StretchDIBits(dc, x, y, cx, cy, 0, 0, (int)m_width, (int)m_height, bits, &info, DIB_RGB_COLORS,
                           SRCCOPY) != 0;
}
