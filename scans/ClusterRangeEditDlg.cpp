/*
 * Offers the range with a mail check box, and on OK stores the box in the document once the range
 * is accepted.
 */
#include "scans/ClusterRangeEditDlg.h"

#include "engine/CorvessaDoc.h"

CClusterRangeEditDlg::CClusterRangeEditDlg(CWnd* parent) : CClusterRangeDlgBase(kTemplate, parent) {}

BOOL CClusterRangeEditDlg::OnInitDialog()
{
    CClusterRangeDlgBase::OnInitDialog();
    if (m_doc)
        CheckDlgButton(IDC_CLUSTER_RANGE_MAIL, ExcludeMailTypes(*m_doc) == 0 ? BST_CHECKED : BST_UNCHECKED);
    WriteControls();
    return TRUE;
}

void CClusterRangeEditDlg::OnOK()
{
    if (!IsValidEdit(IDC_CLUSTER_RANGE_START_EDIT) || !IsValidEdit(IDC_CLUSTER_RANGE_END_EDIT)) {
        ShowRefusal(IDS_CLUSTER_RANGE_REFUSED);
        return;
    }
    // Reads the typed numbers afresh, so an out-of-range entry is refused here although
    // OnEditChanged had held the member to the bounds.
    UpdateData(TRUE);
    if (m_startValue < m_minValue || m_endValue > m_maxValue || m_startValue > m_endValue) {
        ShowRefusal(IDS_CLUSTER_RANGE_REFUSED);
        return;
    }
    // The option excludes, so a checked box stores 0.
    if (m_doc)
        ExcludeMailTypes(*m_doc) = IsDlgButtonChecked(IDC_CLUSTER_RANGE_MAIL) == BST_CHECKED ? 0 : 1;
    CDialog::OnOK();
}
