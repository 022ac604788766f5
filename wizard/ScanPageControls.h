// The animation and the coloured message text of the scan pages.
// Stand-ins until the toolkit's bitmap static and coloured static are on
// main; the pages then use those and these classes go.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"

#include <memory>
#include <vector>

// A static picture that cycles through bitmaps, one step per NextFrame.
class CScanAnimationStatic : public CStatic {
public:
    ~CScanAnimationStatic() override { FreeFrames(); }
    // Loads the bitmaps; 0 at the first missing one (the frames before it stay).
    BOOL LoadFrames(int count, const UINT* ids)
    {
        FreeFrames();
        for (int i = 0; i < count; ++i) {
            auto frame = std::make_unique<CBitmap>();
            if (!frame->LoadBitmap(ids[i]))
                return FALSE;
            m_frames.push_back(std::move(frame));
            m_frameCount = (int)m_frames.size();
        }
        return NextFrame();
    }
    BOOL NextFrame()
    {
        if (m_frameCount <= 0)
            return FALSE;
        if (m_frameIndex >= m_frameCount)
            m_frameIndex = 0;
        if (GetSafeHwnd())
            SetBitmap((HBITMAP)*m_frames[(size_t)m_frameIndex]);
        m_frameIndex = (m_frameIndex + 1) % m_frameCount;
        return TRUE;
    }
    BOOL FreeFrames()
    {
        if (GetSafeHwnd())
            SetBitmap(nullptr);
        m_frames.clear();
        m_frameIndex = 0;
        m_frameCount = 0;
        return TRUE;
    }

    int m_frameIndex = 0;
    int m_frameCount = 0;

private:
    std::vector<std::unique_ptr<CBitmap>> m_frames;
};

// A static text with its own background and text colours; the parent's
// colour query asks it (CtlColor).
class CScanMessageStatic : public CStatic {
public:
    void SetBkColor(COLORREF color)
    {
        m_bkColor = color;
        m_brush.DeleteObject();
        m_brush.CreateSolidBrush(color);
        if (GetSafeHwnd())
            ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    void SetTextColor(COLORREF color)
    {
        m_textColor = color;
        if (GetSafeHwnd())
            ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    HBRUSH CtlColor(CDC* dc)
    {
        if (!m_brush.GetSafeHandle())
            m_brush.CreateSolidBrush(m_bkColor);
        dc->SetBkColor(m_bkColor);
        dc->SetTextColor(m_textColor);
        return (HBRUSH)m_brush.GetSafeHandle();
    }
    COLORREF m_bkColor = RGB(255, 255, 255);
    COLORREF m_textColor = RGB(0, 0, 0);

private:
    CBrush m_brush;
};
