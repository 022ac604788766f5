// Dialog 430: makes a new folder inside the current one. After IDOK the
// created folder's full path is in m_createdPath.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/ImageButton.h"

#define IDS_FOLDER_WRITE_PROTECTED 51238
#define IDS_FOLDER_CANNOT_CREATE 51239 // "%sﾌｫﾙﾀﾞを作成できません。"
#define IDS_FOLDER_NAME_MISSING 51240
#define IDC_CREATE_FOLDER_CURRENT 1055
#define IDC_CREATE_FOLDER_NAME 1056

constexpr COLORREF kPickerDialogColor = 0xE6E6E6;

class CCreateFolderDlg : public CDialog {
public:
    explicit CCreateFolderDlg(CWnd* parent = nullptr);

    CString m_currentFolder; // set by the caller
    CString m_newName;
    CString m_createdPath;
    CImageButton m_okButton;
    CImageButton m_cancelButton;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    DECLARE_MESSAGE_MAP()
};

// Removes the carriage returns and line feeds at the end of buffer (each
// becomes a 0, from the end backwards) and answers the shortened text.
CString TrimLineEnds(char* buffer);
