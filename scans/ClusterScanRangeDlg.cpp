#include "scans/ClusterScanRangeDlg.h"

#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/StringTable.h"
#include "scans/ClusterRangeEditDlg.h"

BEGIN_MESSAGE_MAP(CClusterScanRangeDlg, CClusterRangeDlgBase)
    ON_BN_CLICKED(IDC_CLUSTER_RANGE_CHOOSE_TYPES, OnChooseTypesClicked)
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// The document's options behind the group boxes (0: the group applies).
DWORD& AllTypes(CCorvessaDoc& doc)
{
    return doc.m_recogniserOptions[0];
}
DWORD& ExcludePictures(CCorvessaDoc& doc)
{
    return doc.m_recogniserOptions[1];
}
DWORD& ExcludeOffice(CCorvessaDoc& doc)
{
    return doc.m_recogniserOptions[2];
}

} // namespace

CClusterScanRangeDlg::CClusterScanRangeDlg(CWnd* parent) : CClusterRangeDlgBase(kTemplate, parent)
{
    m_doc = nullptr;
}

BOOL CClusterScanRangeDlg::OnInitDialog()
{
    CClusterRangeDlgBase::OnInitDialog();
    if (m_engine && m_engine->GetSourceKind() == SOURCE_DISK_IMAGE && GetDlgItem(IDC_CLUSTER_RANGE_IMAGE_NOTE))
        SetDlgItemText(IDC_CLUSTER_RANGE_IMAGE_NOTE, LoadStringText(IDS_CLUSTER_RANGE_IMAGE_NOTE).c_str());
    if (m_doc) {
        CheckDlgButton(IDC_CLUSTER_RANGE_PICTURES, ExcludePictures(*m_doc) == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_CLUSTER_RANGE_OFFICE, ExcludeOffice(*m_doc) == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_CLUSTER_RANGE_MAIL, ExcludeMailTypes(*m_doc) == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_CLUSTER_RANGE_CHOOSE_TYPES, AllTypes(*m_doc) == 0 ? BST_CHECKED : BST_UNCHECKED);
        if (AllTypes(*m_doc) == 1)
            EnableGroupBoxes(false);
    }
    WriteControls();
    return TRUE;
}

void CClusterScanRangeDlg::EnableGroupBoxes(bool enable)
{
    const UINT boxes[] = {IDC_CLUSTER_RANGE_MAIL, IDC_CLUSTER_RANGE_PICTURES, IDC_CLUSTER_RANGE_OFFICE};
    for (UINT id : boxes)
        if (CWnd* box = GetDlgItem(id))
            box->EnableWindow(enable);
}

void CClusterScanRangeDlg::OnChooseTypesClicked()
{
    EnableGroupBoxes(IsDlgButtonChecked(IDC_CLUSTER_RANGE_CHOOSE_TYPES) == BST_CHECKED);
}

void CClusterScanRangeDlg::OnTimer(UINT_PTR id)
{
    if (id != IDT_CLUSTER_RANGE_OK)
        return;
    KillTimer(IDT_CLUSTER_RANGE_OK);
    OnOK();
}

void CClusterScanRangeDlg::OnOK()
{
    if (!IsValidEdit(IDC_CLUSTER_RANGE_START_EDIT) || !IsValidEdit(IDC_CLUSTER_RANGE_END_EDIT)) {
        ShowRefusal(IDS_CLUSTER_RANGE_REFUSED);
        return;
    }
    UpdateData(TRUE);
    bool startLow = m_startValue < m_minValue, endHigh = m_endValue > m_maxValue;
    if (startLow && endHigh) {
        ShowRefusal(IDS_CLUSTER_RANGE_REFUSED);
        return;
    }
    if (startLow) {
        ShowRefusal(IDS_CLUSTER_RANGE_START_LOW);
        return;
    }
    if (endHigh) {
        ShowRefusal(IDS_CLUSTER_RANGE_END_HIGH);
        return;
    }
    if (m_startValue > m_endValue) {
        ShowRefusal(IDS_CLUSTER_RANGE_REVERSED);
        return;
    }
    if (m_endValue < m_minValue || !m_doc) {
        ShowRefusal(IDS_CLUSTER_RANGE_REFUSED);
        return;
    }
    m_doc->m_skipLostFolders = 0;
    AllTypes(*m_doc) = IsDlgButtonChecked(IDC_CLUSTER_RANGE_CHOOSE_TYPES) == BST_CHECKED ? 0 : 1;
    ExcludeMailTypes(*m_doc) = IsDlgButtonChecked(IDC_CLUSTER_RANGE_MAIL) == BST_CHECKED ? 0 : 1;
    ExcludePictures(*m_doc) = IsDlgButtonChecked(IDC_CLUSTER_RANGE_PICTURES) == BST_CHECKED ? 0 : 1;
    ExcludeOffice(*m_doc) = IsDlgButtonChecked(IDC_CLUSTER_RANGE_OFFICE) == BST_CHECKED ? 0 : 1;
    CDialog::OnOK();
}

int CClusterScanRangeDialogs::RunModal(UINT templateId, DialogRequest& request)
{
    if (templateId != CClusterScanRangeDlg::kTemplate && templateId != CClusterRangeEditDlg::kTemplate)
        return RunNext(templateId, request);
    CClusterScanRangeDlg scan;
    CClusterRangeEditDlg edit;
    CClusterRangeDlgBase& dialog =
        templateId == CClusterScanRangeDlg::kTemplate ? static_cast<CClusterRangeDlgBase&>(scan) : edit;
    dialog.m_doc = static_cast<CCorvessaDoc*>(request.document);
    dialog.m_engine = static_cast<CRecoveryEngine*>(request.engine);
    dialog.m_volume = static_cast<CDiskVolume*>(request.volume);
    if (dialog.DoModal() != IDOK)
        return IDCANCEL;
    request.first = dialog.m_startValue;
    request.last = dialog.m_endValue;
    return IDOK;
}

void InstallClusterScanRangeDialog()
{
    static CClusterScanRangeDialogs dialogs;
    dialogs.Install();
}
