// The splash window: bitmap 167 at its own size, centred, closing itself
// after 32 ticks of a 100 ms timer.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/GdiObject.h"
#include "ui/DibBitmap.h"

class CSplashDlg : public CDialog {
public:
    explicit CSplashDlg(CWnd* parent = nullptr);

    static const UINT_PTR kTimerId = 2;
    static const UINT kTickMs = 100;

    CBitmap m_picture;
    CDibBitmap m_dib;
    int m_ticks = 0;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
