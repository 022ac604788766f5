// The open dialog for .CFL files: the file dialog with child template 301,
// whose check box tells whether the loaded formats are added to the list.
#pragma once

#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/FileDialog.h"

#define IDC_CFL_ADD_TO_LIST 1391

class CCheckFileDialog : public CFileDialog {
public:
    CCheckFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                     DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                     CWnd* parent = nullptr);

    int m_check = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnCheck();
    DECLARE_MESSAGE_MAP()
};
