// CSpinValueDlg (template 258): a count from 1 to 10 with a spin control.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

#define IDD_SPIN_VALUE 258
#define IDC_SPIN_VALUE_EDIT 1158
#define IDC_SPIN_VALUE_SPIN 1264

class CSpinValueDlg : public CDialog {
public:
    explicit CSpinValueDlg(CWnd* parent = nullptr);
    int GetValue() const { return m_value; }

    CEdit m_edit;
    CSpinButtonCtrl m_spin;
    int m_value = 0;

    // The edit starts with "4" and takes two characters; the spin runs 1 to 10.
    BOOL OnInitDialog() override;
    // 1 to 10 ends the dialog; otherwise message 51325 and it stays.
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
