#include "mail/recovery/EmailRecoverDlg.h"

#include "resources/resource.h"

namespace {
const int IDC_RECORD_NAME = 1001;
}

CEmailRecoverDlg::CEmailRecoverDlg(CWnd* parent) : CDialog(IDD_EMAIL_RECOVER, parent) {}

BOOL CEmailRecoverDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_RECORD_NAME, m_recordName);
    return TRUE;
}
