// CValueEntryDlg (template 264 on UNIX volumes, else 265): the number of an
// inode or an MFT record, in decimal.
#pragma once

#include "platform/afx/ui/Dialog.h"

#define IDD_VALUE_ENTRY_UNIX 264
#define IDD_VALUE_ENTRY 265
#define IDC_VALUE_ENTRY_TEXT 1283

class CValueEntryDlg : public CDialog {
public:
    CValueEntryDlg(UINT templateId, CWnd* parent = nullptr);
    // The template for a volume's file-system code: 264 for the UNIX family (6 to 16).
    static UINT TemplateForFileSystem(int fsCode);

    DWORD m_value = 0;

    // Decimal digits of a 32-bit value end the dialog; otherwise message
    // 51736 and it stays.
    void OnOK() override;
};
