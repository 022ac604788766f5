// Standard controls with their own colours: an edit and a static that answer
// their parent's colour query themselves, an owner-drawn tab control with its
// own background; and SetWindowTextById.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"

class CColorEdit : public CEdit {
public:
    CColorEdit();
    // Store the colour and redraw at once (the brush is made anew).
    void SetBkColor(COLORREF color);
    void SetTextColor(COLORREF color);

    CBrush m_bkBrush;
    COLORREF m_bkColor;
    COLORREF m_textColor = RGB(0, 0, 0);

protected:
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()
};

class CColorStatic : public CStatic {
public:
    CColorStatic();
    void SetBkColor(COLORREF color);
    void SetTextColor(COLORREF color);

    CBrush m_bkBrush;
    COLORREF m_bkColor = RGB(255, 255, 255);
    COLORREF m_textColor = RGB(0, 0, 0);

protected:
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()
};

// The template control has the owner-draw-fixed style: each tab shows only
// its text, 5 pixels right and 4 below the tab's top-left corner.
class CColorTabCtrl : public CTabCtrl {
public:
    CColorTabCtrl();
    // Store and make the brush anew; no redraw.
    void SetBkColor(COLORREF color);
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    // The text a tab shows: at most 255 characters.
    CString TabText(int index) const;

    static constexpr int kMaxTabText = 255;

    CBrush m_bkBrush;
    COLORREF m_bkColor = RGB(0xE6, 0xE6, 0xE6);

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

// The string-table text as the window's text.
void SetWindowTextById(HWND window, UINT stringId);
inline void SetWindowTextById(CWnd* window, UINT stringId)
{
    if (window)
        SetWindowTextById(window->GetSafeHwnd(), stringId);
}
