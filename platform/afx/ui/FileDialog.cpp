#include "platform/afx/ui/FileDialog.h"

#include <cstring>

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog)
{
    m_pParentWnd = pParentWnd;
    memset(&m_ofn, 0, sizeof m_ofn);
    m_szFileName[0] = 0;
    m_szFileTitle[0] = 0;
    if (lpszFileName) {
        size_t n = strnlen(lpszFileName, sizeof m_szFileName - 1);
        memcpy(m_szFileName, lpszFileName, n);
        m_szFileName[n] = 0;
    }
    if (lpszDefExt)
        m_strDefExt = lpszDefExt;
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        for (char& c : m_strFilter)
            if (c == '|')
                c = 0;
        // "A|*.a||" ends in two NULs already; make sure of it otherwise.
        m_strFilter.push_back(0);
        m_strFilter.push_back(0);
    }
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    m_ofn.lpstrFilter = m_strFilter.empty() ? nullptr : m_strFilter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrDefExt = m_strDefExt.empty() ? nullptr : m_strDefExt.c_str();
}

UINT_PTR CALLBACK CFileDialog::HookProc(HWND child, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* self = reinterpret_cast<CFileDialog*>(((OPENFILENAME*)lParam)->lCustData);
    if (!self || !self->SubclassWindow(child))
        return TRUE;
    return self->OnInitDialog();
}

BOOL CFileDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY && lParam) {
        UINT code = ((NMHDR*)lParam)->code;
        if (code == CDN_SELCHANGE) {
            OnFileNameChange();
            *result = 0;
            return TRUE;
        }
        if (code == CDN_FILEOK) {
            BOOL refuse = !UpdateData(TRUE) || OnFileNameOK();
            ::SetWindowLongPtr(m_hWnd, DWLP_MSGRESULT, refuse ? 1 : 0);
            *result = refuse ? 1 : 0;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

INT_PTR CFileDialog::DoModal()
{
    m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : m_ofn.hwndOwner;
    if ((m_ofn.Flags & OFN_ENABLETEMPLATE) && !(m_ofn.Flags & OFN_ENABLEHOOK)) {
        m_ofn.Flags |= OFN_ENABLEHOOK;
        m_ofn.lpfnHook = HookProc;
        m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    }
    BOOL ok = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
    if (m_hWnd && !::IsWindow(m_hWnd))
        Detach();
    m_nModalResult = ok ? IDOK : IDCANCEL;
    return m_nModalResult;
}

CString CFileDialog::GetPathName() const
{
    return CString(m_ofn.lpstrFile ? m_ofn.lpstrFile : "");
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    int offset = m_ofn.nFileOffset;
    if (offset <= 0 || offset > path.GetLength())
        return path;
    return path.Mid(offset);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    CString path = GetPathName();
    int offset = m_ofn.nFileOffset;
    if (offset <= 0 || offset > path.GetLength())
        return CString();
    CString folder = path.Left(offset);
    // "X:\" keeps its backslash; "X:\dir\" loses it.
    if (folder.GetLength() > 3 && folder[folder.GetLength() - 1] == '\\')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}
