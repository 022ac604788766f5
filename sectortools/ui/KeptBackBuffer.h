// A window's back buffer, kept between paints while the client size stays.
// Where the drawing layer keeps the window's pixels itself (a paint DC on
// the retained surface) that surface is the buffer: the paint draws on it
// directly, and nothing is copied.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/UiLayer.h"

#include <type_traits>
#include <utility>

class CKeptBackBuffer {
public:
    // Calls paint with a DC on the buffer (dc's font selected) and brings
    // the client area of dc up to it; false, with nothing painted, when no
    // buffer can be had. A paint taking (CDC&, bool) is also told whether
    // the buffer still holds the last paint's pixels.
    template <class Paint>
    bool PaintThrough(CDC& dc, const CRect& client, Paint&& paint)
    {
        const CSize size(client.Width(), client.Height());
        if (const unsigned long long stamp = winui::PaintSurfaceStamp(dc.GetSafeHdc(), client)) {
            const bool kept = m_stamp && stamp == m_stamp + 1 && m_size.cx == size.cx && m_size.cy == size.cy;
            m_bitmap.DeleteObject();
            m_size = size;
            m_stamp = stamp;
            const int saved = dc.SaveDC();
            Call(paint, dc, kept);
            dc.RestoreDC(saved);
            return true;
        }
        m_stamp = 0;
        if (m_bitmap.GetSafeHandle() && (m_size.cx != size.cx || m_size.cy != size.cy)) {
            m_bitmap.DeleteObject();
            m_size = CSize();
        }
        CDC memory;
        if (client.Width() <= 0 || client.Height() <= 0 || !memory.CreateCompatibleDC(&dc))
            return false;
        const bool kept = m_bitmap.GetSafeHandle() != nullptr;
        if (!kept && !m_bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
            return false;
        m_size = size;
        CBitmap* old = memory.SelectObject(&m_bitmap);
        memory.SelectObject(dc.GetCurrentFont());
        Call(paint, memory, kept);
        dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
        return true;
    }

private:
    template <class Paint>
    static void Call(Paint& paint, CDC& dc, bool kept)
    {
        if constexpr (std::is_invocable_v<Paint, CDC&, bool>)
            paint(dc, kept);
        else
            paint(dc);
    }

    CBitmap m_bitmap;
    CSize m_size;
    // The paint surface's stamp at the last paint drawn on it directly.
    unsigned long long m_stamp = 0;
};
