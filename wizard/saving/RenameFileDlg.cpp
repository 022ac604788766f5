#include "wizard/saving/RenameFileDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"

CRenameFileDlg::CRenameFileDlg(CWnd* parent) : CDialog(IDD_RENAME_FILE, parent) {}

void CRenameFileDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_RENAME_NEW_NAME, m_newName);
    DDX_Text(dx, IDC_RENAME_CURRENT_NAME, m_currentName);
}

void CRenameFileDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_newName.IsEmpty())
        return;
    EndDialog(IDOK);
}
