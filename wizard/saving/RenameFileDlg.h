// Dialog 2046: asks for another name when the system refuses a file name.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"

#define IDC_RENAME_NEW_NAME 1016
#define IDC_RENAME_CURRENT_NAME 2047

class CRenameFileDlg : public CDialog {
public:
    explicit CRenameFileDlg(CWnd* parent = nullptr);

    CString m_newName;
    CString m_currentName;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
};
