// The question before the hand-over to the advanced recovery program: OK
// closes the wizard and starts it, Cancel stays.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "ui/ImageButton.h"

class CAdvancedLaunchDlg : public CDialog {
public:
    explicit CAdvancedLaunchDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    CImageButton m_cancel;
    CImageButton m_ok;

    static constexpr COLORREF kButtonFace = RGB(0xF5, 0xF5, 0xF5);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);
    DECLARE_MESSAGE_MAP()
};
