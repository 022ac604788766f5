// A small dialog with the program's icon and a skin OK button; it paints
// the icon when minimised.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "ui/SkinButton.h"

class CSkinMessageDlg : public CDialog {
public:
    explicit CSkinMessageDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    CSkinButton m_ok;
    HICON m_icon = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()
};
