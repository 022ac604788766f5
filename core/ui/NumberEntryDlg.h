// CNumberEntryDlg (template 259): a number from 1 to 10 and three options.
// The caller sets the options, runs it and reads the number and the options
// back after OK.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

#ifndef IDD_NUMBER_ENTRY
#define IDD_NUMBER_ENTRY 259
#endif
#define IDC_NUMBER_EDIT 1158
#define IDC_NUMBER_SPIN 1264
#define IDC_NUMBER_OPTION_1 1269
#define IDC_NUMBER_OPTION_2 1268
#define IDC_NUMBER_OPTION_3 1267

class CNumberEntryDlg : public CDialog {
public:
    explicit CNumberEntryDlg(CWnd* parent = nullptr);

    CEdit m_edit;
    CSpinButtonCtrl m_spin;
    // Exchanged with the check boxes 1269, 1268 and 1267, in this order.
    int m_option1 = 0;
    int m_option2 = 0;
    int m_option3 = 0;
    int m_number = 0;

    BOOL OnInitDialog() override;
    // Accepts 1 to 10; otherwise message 51325 and the dialog stays open.
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
