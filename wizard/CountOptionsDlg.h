// Dialog 260: a whole number from 1 to 10 and three check boxes.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

#define IDC_COUNT_EDIT 1158
#define IDC_COUNT_SPIN 1264
#define IDC_COUNT_OPTION_1 1270
#define IDC_COUNT_OPTION_2 1272
#define IDC_COUNT_OPTION_3 1271
#define IDS_COUNT_OUT_OF_RANGE 51325

class CCountOptionsDlg : public CDialog {
public:
    explicit CCountOptionsDlg(CWnd* parent = nullptr);

    CSpinButtonCtrl m_spin;
    CEdit m_edit;
    int m_option1 = 0;
    int m_option2 = 0;
    int m_option3 = 0;
    int m_number = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// A decimal integer at the start of a text (leading blanks and a sign
// allowed, up to the first other character); 0 when there is none.
int LeadingInteger(const char* text);
