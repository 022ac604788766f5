// CFileDialog: the open and save dialogs of the window layer (FileDialog.h
// there) with the framework's "Name|*.ext||" filters.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/FileDialog.h"

class CFileDialog : public CDialog {
public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);

    // IDOK with the chosen path, IDCANCEL when cancelled or failed.
    INT_PTR DoModal() override;

    CString GetPathName() const;   // "X:\dir\name.ext"
    CString GetFileName() const;   // "name.ext"
    CString GetFileExt() const;    // "ext"
    CString GetFileTitle() const;  // "name"
    CString GetFolderPath() const; // "X:\dir"

    // With a child template (OFN_ENABLETEMPLATE) the object is the child's
    // window: OnInitDialog exchanges its data, OnFileNameChange is called
    // when the selection changes, and OnFileNameOK (after the data is taken
    // back) refuses the file by answering TRUE.
    virtual void OnFileNameChange() {}
    virtual BOOL OnFileNameOK() { return FALSE; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    OPENFILENAME m_ofn;

protected:
    static UINT_PTR CALLBACK HookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL m_bOpenFileDialog;
    std::string m_strFilter;  // the filter with '|' turned into NULs
    std::string m_strDefExt;
    char m_szFileName[260];
    char m_szFileTitle[64];
};
