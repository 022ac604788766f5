#include "wizard/saving/PathProgressDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"

#include <cstring>
#include <string>

CPathProgressDlg::CPathProgressDlg(CWnd* parent) : CDialog(IDD_PATH_PROGRESS, parent) {}

void CPathProgressDlg::SetPath(const char* path, ULONGLONG value)
{
    const std::string full = path ? path : "";
    std::string name = full;
    for (size_t slash; (slash = name.find('\\')) != std::string::npos;)
        name = name.substr(slash + 1);
    m_name = CString(name);
    m_folder = CString(full.substr(0, full.size() - name.size()));
    m_value = CString(std::to_string(value));
    if (!m_hWnd)
        Create(IDD_PATH_PROGRESS, nullptr);
}

void CPathProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDC_PATH_PROGRESS_BAR, m_progress);
    DDX_Text(dx, IDC_PATH_PROGRESS_FOLDER, m_folder);
    DDX_Text(dx, IDC_PATH_PROGRESS_NAME, m_name);
    DDX_Text(dx, IDC_PATH_PROGRESS_VALUE, m_value);
}

BOOL CPathProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CPathProgressDlg::OnCancel()
{
    m_cancelled = 1;
    // A modeless window ends by going away.
    DestroyWindow();
}
