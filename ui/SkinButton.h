// The push button of the wizard pages: one of four bitmaps, live only over
// the painted shape (a key colour marks the surround), sounds on press and on
// entry, NM_SETFOCUS to the parent on entry, a click as WM_COMMAND(id, 0).
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"

class CSkinButton : public CButton {
public:
    CSkinButton();
    ~CSkinButton() override;

    // Integer resource ids; 0 means none.
    BOOL SetBitmapIds(UINT up, UINT down, UINT hover, UINT disabled);
    // Resource names (null = none); 1 when every requested bitmap loaded.
    BOOL LoadBitmaps(LPCSTR up, LPCSTR down, LPCSTR hover, LPCSTR disabled);
    // The caption T names the bitmaps T+"U", T+"D" and T+"F".
    BOOL LoadBitmapsFromCaption();
    void SizeToBitmap();
    void SetToolTip(int enable, LPCSTR text);
    BOOL HitTest(int x, int y) const;

    void DrawItem(LPDRAWITEMSTRUCT item) override;

    int m_mouseEnabled = 1;
    int m_useMask = 1;
    COLORREF m_maskColor = 0;
    CString m_toolTipText;
    CBitmap m_bmpUp;
    CBitmap m_bmpDown;
    CBitmap m_bmpHover;
    CBitmap m_bmpDisabled;
    int m_tracking = 0;
    int m_pressed = 0;
    int m_hover = 0;
    int m_toolTipOn = 0;
    CToolTipCtrl m_toolTip;

    // The sounds of a press and of entering the shape.
    static constexpr UINT kPressSound = 132;
    static constexpr UINT kEnterSound = 136;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg int OnCreate(LPCREATESTRUCT create);
    DECLARE_MESSAGE_MAP()

private:
    void DeleteBitmaps();
    void PlaySkinSound(UINT id);
};
