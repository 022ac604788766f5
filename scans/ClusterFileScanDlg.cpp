/*
 * Runs the lost-file cluster scan in its dialog: RunScan checks the document and the volume's
 * kind, runs the scan core with the dialog as host and hands the result to EndScan, while the
 * count stays at 0.
 */
#include "scans/ClusterFileScanDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "resources/resource.h"
#include "scans/core/ClusterFileScan.h"

CClusterFileScanDlg::CClusterFileScanDlg() : CClusterProgressDlg(IDD_CLUSTER_EXAMINE, IDC_FILESCAN_LIST)
{
    m_countText = "0";
}

void CClusterFileScanDlg::WriteTexts()
{
    CClusterProgressDlg::WriteTexts();
    SetDlgItemText(IDC_FILESCAN_COUNT, m_countText);
}

void CClusterFileScanDlg::ShowCounters(ULONGLONG, ULONGLONG)
{
    if (m_countText != "0") {
        m_countText = "0";
        if (m_hWnd)
            SetDlgItemText(IDC_FILESCAN_COUNT, m_countText);
    }
}

void CClusterFileScanDlg::RunScan()
{
    // The engine's volume decides here, not m_volume, so an engine without a volume ends the scan
    // even when m_volume is set.
    CDiskVolume* volume = m_engine ? m_engine->GetVolume() : nullptr;
    if (!m_doc || !volume || ChooseClusterScan(volume->m_fsCode) == ClusterScanKind::Inodes ||
        ChooseClusterScan(volume->m_fsCode) == ClusterScanKind::Signatures) {
        EndWithNothingToScan("lost file scan: no volume of a kind it scans\n");
        return;
    }
    SetScanRange(m_firstCluster, m_lastCluster);
    CClusterFileScan scan(*m_doc, *this, m_firstCluster, m_lastCluster);
    EndScan(scan.Run() == IDOK);
}
