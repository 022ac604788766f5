// A header control that paints itself: flat system colours, optional
// dividers, per item an image (or its own check box), the text and a bitmap.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/HeaderCtrl.h"
#include "platform/winui/CommCtrl.h"

class CXHeaderCtrl : public CHeaderCtrl {
public:
    CXHeaderCtrl();

    // 1 spacing; 2 the pair (low and high words); 3 wide layout; 4 the last
    // setting. Redraws and answers 1, or 0 for another kind.
    int SetSetting(int kind, int value);

    // Owner-drawn items: left to a subclass.
    void DrawItem(LPDRAWITEMSTRUCT item) override { (void)item; }
    // Image (or check box), text, bitmap of one item into rect.
    virtual void DrawItem(CDC* dc, const RECT& rect, const HDITEM& item);

    int m_textFormat = -1;
    COLORREF m_textColor;
    int m_dividers = 1;
    int m_doubleBuffer = 0;
    int m_wideLayout = 0;
    int m_spacing = 6;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_pairLow = 8;
    int m_pairHigh = 8;
    int m_lastSetting = 0;
    COLORREF m_highlight;
    COLORREF m_shadow;
    COLORREF m_face;
    COLORREF m_text;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSysColorChange();
    afx_msg LRESULT OnSetImageList(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLayout(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDoubleClick(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReadColors();
    void PaintAll(CDC* dc, const RECT& clip);
};
