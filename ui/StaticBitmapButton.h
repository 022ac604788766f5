// A push button made from a static control: an up and a down bitmap, an
// optional tooltip, and a click sent to the parent as WM_COMMAND(id, 0).
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"

class CStaticBitmapButton : public CStatic {
public:
    // Integer ids; downId 0 means no down bitmap. 1 when every bitmap asked for loaded.
    BOOL SetBitmapIds(UINT upId, UINT downId);
    // The size of the up bitmap; the place stays.
    void SizeToBitmap();
    // As CHyperLink::SetToolTip; text (when given) replaces m_toolTipText.
    void SetToolTipText(int enable, LPCSTR text = nullptr);

    CString m_toolTipText;
    CBitmap m_bmpUp;
    CBitmap m_bmpDown;
    int m_tracking = 0;
    int m_pressed = 0;
    int m_tipShown = 0;
    int m_toolTipOn = 0;
    CToolTipCtrl m_toolTip;

    void PreSubclassWindow() override;

protected:
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnPaint();
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()

private:
    // The layer paints a text static itself: the button must be a picture static.
    void MakePaintedStatic();
    BOOL IsInside(CPoint point) const;
    void SetPressed(int pressed);
};
