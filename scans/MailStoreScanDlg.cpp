#include "scans/MailStoreScanDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "resources/resource.h"
#include "scans/core/MailStoreClusterScan.h"

CMailStoreScanDlg::CMailStoreScanDlg() : CClusterProgressDlg(IDD_MAIL_STORE_SCAN, IDC_MAILSTORESCAN_LIST)
{
    m_findsText = "0";
}

void CMailStoreScanDlg::WriteTexts()
{
    CClusterProgressDlg::WriteTexts();
    SetDlgItemText(IDC_MAILSTORESCAN_FINDS, m_findsText);
}

void CMailStoreScanDlg::ShowCounters(ULONGLONG first, ULONGLONG)
{
    m_findsText.Format("%llu", (unsigned long long)first);
    if (m_hWnd)
        SetDlgItemText(IDC_MAILSTORESCAN_FINDS, m_findsText);
}

void CMailStoreScanDlg::RunScan()
{
    CDiskVolume* volume = m_engine ? m_engine->GetVolume() : nullptr;
    if (!m_doc || !volume || ChooseClusterScan(volume->m_fsCode) == ClusterScanKind::Inodes ||
        ChooseClusterScan(volume->m_fsCode) == ClusterScanKind::Signatures) {
        EndWithNothingToScan("mail store scan: no volume of a kind it scans\n");
        return;
    }
    SetScanRange(m_firstCluster, m_lastCluster);
    CMailStoreClusterScan scan(*m_doc, *this, m_firstCluster, m_lastCluster);
    EndScan(scan.Run() == IDOK);
}
