/*
 * Shows the general cluster scan: it picks labels by file system, prepares the document, and runs
 * the scan core with the dialog as its host. The first paint measures the list box, and RunScan
 * hands that width to the core for the paths it lists. Counter texts live in members, so
 * ShowCounters can update just those two controls while WriteTexts rewrites everything.
 */
#include "scans/ClusterScanDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CClusterScanDlg, CClusterProgressDlg)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CClusterScanDlg::CClusterScanDlg() : CClusterProgressDlg(IDD_CLUSTER_SCAN, IDC_CLUSTERSCAN_LIST) {}

BOOL CClusterScanDlg::OnInitDialog()
{
    m_pathWidth = 50;
    m_firstPaint = 1;
    // Settled here as well as in the base class, because the labels below depend on the volume's
    // file system before the base runs.
    if (!m_engine && m_doc)
        m_engine = &m_doc->m_engine;
    if (!m_volume && m_engine)
        m_volume = m_engine->GetVolume();
    const bool ntfs = m_volume && m_volume->m_fsCode == FS_NTFS;
    m_scanLabel = LoadStringText(ntfs ? IDS_CLUSTER_LABEL_NTFS : IDS_CLUSTER_LABEL_OTHER).c_str();
    m_scanLabel2 = LoadStringText(ntfs ? IDS_CLUSTER_LABEL2_NTFS : IDS_CLUSTER_LABEL2_OTHER).c_str();
    if (m_doc)
        PrepareClusterScan(*m_doc);
    m_seenText = "0";
    m_walkedText = "0";
    BOOL result = CClusterProgressDlg::OnInitDialog();
    // The text is set only if the template has this control.
    if (m_engine && m_engine->GetSourceKind() == SOURCE_DISK_IMAGE && ::GetDlgItem(m_hWnd, IDC_CLUSTERSCAN_IMAGE))
        SetDlgItemText(IDC_CLUSTERSCAN_IMAGE, LoadStringText(IDS_IMAGE_SOURCE_TEXT).c_str());
    return result;
}

void CClusterScanDlg::OnPaint()
{
    // The default painting comes first on every paint; the measuring below happens once.
    Default();
    if (!m_firstPaint)
        return;
    m_firstPaint = 0;
    RECT r{};
    HWND list = ::GetDlgItem(m_hWnd, IDC_CLUSTERSCAN_LIST);
    const int average = LOWORD(GetDialogBaseUnits());
    // Two average characters are kept free as a margin: a list 416 pixels wide with 8-pixel
    // characters gives (416 - 16) / 8 = 50. A list no wider than the margin keeps the preset
    // width.
    if (list && ::GetClientRect(list, &r) && average > 0 && r.right - r.left > 2 * average)
        m_pathWidth = (r.right - r.left - 2 * average) / average;
}

void CClusterScanDlg::ResetCounters()
{
    m_trees = 0;
    ShowCounters(0, 0);
}

void CClusterScanDlg::WriteTexts()
{
    CClusterProgressDlg::WriteTexts();
    SetDlgItemText(IDC_CLUSTERSCAN_LABEL, m_scanLabel);
    SetDlgItemText(IDC_CLUSTERSCAN_LABEL2, m_scanLabel2);
    SetDlgItemText(IDC_CLUSTERSCAN_SEEN, m_seenText);
    SetDlgItemText(IDC_CLUSTERSCAN_WALKED, m_walkedText);
}

void CClusterScanDlg::ShowCounters(ULONGLONG first, ULONGLONG second)
{
    m_seenText.Format("%llu", (unsigned long long)first);
    m_walkedText.Format("%llu", (unsigned long long)second);
    if (m_hWnd) {
        SetDlgItemText(IDC_CLUSTERSCAN_SEEN, m_seenText);
        SetDlgItemText(IDC_CLUSTERSCAN_WALKED, m_walkedText);
    }
}

void CClusterScanDlg::RunScan()
{
    if (!m_doc || !m_volume) {
        EndWithNothingToScan("cluster scan: no document or volume\n");
        return;
    }
    // The core receives the document and no separate volume, so the document must point to the
    // chosen volume before the scan is built.
    m_doc->m_volume = m_volume;
    SetScanRange(m_firstCluster, m_lastCluster);
    CClusterScan scan(*m_doc, *this, m_firstCluster, m_lastCluster);
    scan.SetPathWidth(m_pathWidth);
    int result = scan.Run();
    // Taken for every result, so a cancelled run also leaves its tree count in the dialog.
    m_trees = scan.Trees();
    EndScan(result == IDOK);
}
