// A modeless progress window with a folder, a file name and a number, for
// loading and saving table files; Cancel sets m_cancelled.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Win32Types.h"

#define IDC_PATH_PROGRESS_BAR 1014
#define IDC_PATH_PROGRESS_FOLDER 1056
#define IDC_PATH_PROGRESS_NAME 1016
#define IDC_PATH_PROGRESS_VALUE 1018

class CPathProgressDlg : public CDialog {
public:
    explicit CPathProgressDlg(CWnd* parent = nullptr);

    // Shows the window (once per object): the last component of the path,
    // the folder before it with its final backslash, and the value.
    void SetPath(const char* path, ULONGLONG value);

    int m_cancelled = 0;
    CButton m_cancelButton;
    CProgressCtrl m_progress;
    CString m_folder;
    CString m_name;
    CString m_value;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
};
