#include "wizard/AdvancedLaunchDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"

CAdvancedLaunchDlg::CAdvancedLaunchDlg(CWnd* parent) : CDialog(IDD_ADVANCED_CONFIRM, parent) {}

BEGIN_MESSAGE_MAP(CAdvancedLaunchDlg, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CAdvancedLaunchDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDOK, m_ok);
}

BOOL CAdvancedLaunchDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (CImageButton* button : {&m_ok, &m_cancel}) {
        button->SetBkColor(kButtonFace, TRUE);
        button->SetFlat(FALSE, TRUE);
    }
    m_ok.SetIconIds(IDI_OK, IDI_OK, 16, 16);
    m_cancel.SetIconIds(IDI_CANCEL, IDI_CANCEL, 16, 16);
    return TRUE;
}

HBRUSH CAdvancedLaunchDlg::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(RGB(255, 255, 255));
        return (HBRUSH)::GetStockObject(WHITE_BRUSH);
    }
    return CDialog::OnCtlColor(dc, window, ctlColor);
}
