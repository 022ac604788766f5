#include "scans/ClusterScanRangeDlg.h"

#include <string>

CClusterScanRangeDlg::CClusterScanRangeDlg(ULONGLONG first, ULONGLONG last, CWnd* parent)
    : CDialog(kTemplate, parent), m_first(first), m_last(last)
{
}

BOOL CClusterScanRangeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_SCAN_RANGE_FIRST, std::to_string(m_first).c_str());
    SetDlgItemText(IDC_SCAN_RANGE_LAST, std::to_string(m_last).c_str());
    return TRUE;
}

int CClusterScanRangeDialogs::RunModal(UINT templateId, DialogRequest& request)
{
    if (templateId != CClusterScanRangeDlg::kTemplate)
        return RunNext(templateId, request);
    CClusterScanRangeDlg dialog(request.first, request.last);
    if (dialog.DoModal() != IDOK)
        return IDCANCEL;
    request.first = dialog.m_first;
    request.last = dialog.m_last;
    return IDOK;
}

void InstallClusterScanRangeDialog()
{
    static CClusterScanRangeDialogs dialogs;
    dialogs.Install();
}
