#include "scans/LostFolderSearchDlg.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "engine/RecoveryEngine.h"
#include "scans/LostFolderRangeDlg.h"
#include "scans/LostPartDialogs.h"

CLostFolderSearchDlg::CLostFolderSearchDlg() : CScanDlg(IDD_LOST_FOLDER_SEARCH, kTimer, kStartCommand)
{
    m_controls.progress = IDC_LOSTSEARCH_PROGRESS;
    m_controls.position = IDC_LOSTSEARCH_SECTOR;
    // The sector changes at every step: drawn at most every 20 ms.
    m_minWriteInterval = 20;
}

void CLostFolderSearchDlg::WriteFixedTexts()
{
    SetDlgItemText(IDC_LOSTSEARCH_SOURCE, m_sourceText);
    SetDlgItemText(IDC_LOSTSEARCH_SIZE, m_sizeText);
    SetDlgItemText(IDC_LOSTSEARCH_RANGE, m_rangeText);
}

BOOL CLostFolderSearchDlg::OnInitDialog()
{
    if (m_engine)
        m_engine->GetSourceDisplayName(m_sourceText);
    m_sizeText.Format("%llu", (unsigned long long)(m_volume ? m_volume->m_totalSectors : 0));
    m_rangeText.Format("%llu - %llu", (unsigned long long)m_firstSector, (unsigned long long)m_lastSector);
    m_refusedCount = 0;
    SetScanRange(m_firstSector, m_lastSector);
    BOOL result = CScanDlg::OnInitDialog();
    WriteFixedTexts();
    return result;
}

void CLostFolderSearchDlg::RunScan()
{
    if (!m_volume) {
        EndScan(false);
        return;
    }
    m_sizeText.Format("%llu", (unsigned long long)m_volume->m_totalSectors);
    WriteFixedTexts();
    CLostPartitionSearch search(m_engine, *m_volume, *this);
    int result = search.Search(m_firstSector, m_lastSector);
    m_refusedCount = (int)search.Refused().size();
    EndScan(result == IDOK);
}

int CLostFolderSearchDlg::AskCandidate(CLostPartCandidate& candidate)
{
    if (candidate.kind == LOSTPART_BOOT && candidate.entry) {
        const CPartitionEntry& entry = *candidate.entry;
        CFoundPartitionDlg dialog;
        dialog.m_fsName = entry.m_fsName;
        dialog.m_label = entry.m_label;
        dialog.m_start.Format("%llu(%lluM)", (unsigned long long)entry.m_startSector,
                              (unsigned long long)m_volume->SectorsToMegabytes(entry.m_startSector));
        dialog.m_size.Format("%llu(%lluM)", (unsigned long long)entry.m_sectorCount,
                             (unsigned long long)m_volume->SectorsToMegabytes(entry.m_sectorCount));
        return (int)dialog.DoModal();
    }
    if (candidate.kind == LOSTPART_FAT) {
        CLostPartTypeDlg dialog;
        dialog.m_sectorsPerCluster = candidate.sectorsPerCluster;
        dialog.m_dataStart = candidate.start;
        INT_PTR result = dialog.DoModal();
        candidate.fatKind = dialog.m_fatKind;
        return (int)result;
    }
    CClusterSizeDlg dialog;
    dialog.m_sectorsPerCluster = candidate.sectorsPerCluster;
    dialog.m_partitionStart = candidate.start;
    dialog.m_volume = m_volume;
    INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        candidate.sectorsPerCluster = dialog.m_sectorsPerCluster;
        candidate.start = dialog.m_partitionStart;
    }
    return (int)result;
}

int CLostFolderDialogs::RunModal(UINT templateId, DialogRequest& request)
{
    auto* engine = static_cast<CRecoveryEngine*>(request.engine);
    auto* volume = static_cast<CDiskVolume*>(request.volume);
    if (templateId == IDD_LOST_FOLDER_RANGE) {
        if (!volume)
            return IDCANCEL;
        CLostFolderRangeDlg dialog;
        dialog.m_engine = engine;
        dialog.m_volume = volume;
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        request.first = dialog.m_firstSector;
        request.last = dialog.m_lastSector;
        return IDOK;
    }
    if (templateId == IDD_LOST_FOLDER_SEARCH) {
        if (!volume)
            return IDCANCEL;
        CLostFolderSearchDlg dialog;
        dialog.m_engine = engine;
        dialog.m_volume = volume;
        dialog.m_firstSector = request.first;
        dialog.m_lastSector = request.last;
        return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
    }
    return RunNext(templateId, request);
}

void InstallLostFolderDialogs()
{
    static CLostFolderDialogs dialogs;
    dialogs.Install();
}
