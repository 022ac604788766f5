// CFatRangeFillDlg (template 187): how a dragged range of FAT map cells is
// filled: with the free clusters after a start value (mode 0), consecutive
// clusters from it (mode 1), or removed (mode 2).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"

#define IDD_FAT_RANGE_FILL 187
#define IDC_FAT_FILL_START 1100
#define IDC_FAT_FILL_END 1154
#define IDC_FAT_FILL_FREE 1201
#define IDC_FAT_FILL_CONSECUTIVE 1202
#define IDC_FAT_FILL_REMOVE 1203

class CFatRangeFillDlg : public CDialog {
public:
    explicit CFatRangeFillDlg(CWnd* parent = nullptr);

    // The end value stays below this.
    int m_maximum = 0;
    // End minus start, kept while the start is typed.
    int m_difference = 0;
    CString m_startText;
    CString m_endText;
    // -1: none chosen.
    int m_mode = -1;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnStartChanged();
    afx_msg void OnModeFree() { EnableValues(TRUE); }
    afx_msg void OnModeConsecutive() { EnableValues(TRUE); }
    afx_msg void OnModeRemove() { EnableValues(FALSE); }
    void EnableValues(BOOL enable);
    DECLARE_MESSAGE_MAP()

private:
    bool m_ready = false;
};
