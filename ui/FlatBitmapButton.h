// An owner-drawn push button in the flat style: no frame while the mouse is
// away, raised while it is over the button or the button has the focus,
// sunken while pressed; a bitmap beside, above or below the caption, and an
// embossed caption when disabled.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"

class CFlatBitmapButton : public CButton {
public:
    enum Layout { CAPTION_THEN_BITMAP = 0, BITMAP_THEN_CAPTION = 1, BITMAP_ABOVE = 2, CAPTION_ABOVE = 3 };
    enum FrameState { FRAME_FLAT = 0, FRAME_SUNKEN = 1, FRAME_RAISED = 2 };

    CFlatBitmapButton() = default;
    ~CFlatBitmapButton() override;

    // 16-bit resource ids; the hot and the disabled one only when not 0.
    // 1 when every bitmap asked for loaded.
    BOOL LoadBitmaps(UINT normalId, UINT hotId, UINT disabledId);
    int GetLayout() const { return m_layout; }
    void SetLayout(int layout) { m_layout = layout; }

    void DrawItem(LPDRAWITEMSTRUCT item) override;

    int m_hot = 0;
    CBitmap m_normal;
    CBitmap m_hotBitmap;
    CBitmap m_disabledBitmap;
    CBitmap m_fourth;
    int m_layout = CAPTION_THEN_BITMAP;
    int m_disabled = 0;
    int m_focus = 0;
    int m_pressed = 0;
    int m_frameState = FRAME_FLAT;
    int m_tracking = 0;

protected:
    void PreSubclassWindow() override;
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnSetFocus(CWnd* previous);
    afx_msg void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

private:
    void DeleteBitmaps();
    void RedrawNow();
};
