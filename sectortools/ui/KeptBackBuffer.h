// A window's back buffer, kept between paints while the client size stays.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"

#include <type_traits>
#include <utility>

class CKeptBackBuffer {
public:
    // Calls paint with a memory DC on the buffer (dc's font selected) and
    // copies the client area to dc; false, with nothing painted, when no
    // buffer can be had. A paint taking (CDC&, bool) is also told whether
    // the buffer still holds the last paint's pixels.
    template <class Paint>
    bool PaintThrough(CDC& dc, const CRect& client, Paint&& paint)
    {
        if (m_bitmap.GetSafeHandle() && (m_size.cx != client.Width() || m_size.cy != client.Height())) {
            m_bitmap.DeleteObject();
            m_size = CSize();
        }
        CDC memory;
        if (client.Width() <= 0 || client.Height() <= 0 || !memory.CreateCompatibleDC(&dc))
            return false;
        const bool kept = m_bitmap.GetSafeHandle() != nullptr;
        if (!kept && !m_bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
            return false;
        m_size = CSize(client.Width(), client.Height());
        CBitmap* old = memory.SelectObject(&m_bitmap);
        memory.SelectObject(dc.GetCurrentFont());
        if constexpr (std::is_invocable_v<Paint, CDC&, bool>)
            std::forward<Paint>(paint)(memory, kept);
        else
            std::forward<Paint>(paint)(memory);
        dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
        return true;
    }

private:
    CBitmap m_bitmap;
    CSize m_size;
};
