#include "scans/LostRecordScanDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/DebugOutput.h"
#include "resources/resource.h"
#include "scans/core/LostInodeScan.h"

CRecordScanDlg::CRecordScanDlg(UINT templateId, RecordScanKind kind)
    : CScanDlg(templateId, kTimer, kStartCommand), m_kind(kind)
{
    m_controls.progress = IDC_RECORDSCAN_PROGRESS;
    SetScanRange(0, 100);
}

CLostRecordScanDlg::CLostRecordScanDlg() : CRecordScanDlg(IDD_LOST_RECORD_SCAN, RecordScanKind::LostRecords) {}
CLostNtfsScanDlg::CLostNtfsScanDlg() : CRecordScanDlg(IDD_LOST_NTFS_SCAN, RecordScanKind::MailStores) {}
CIndexDatScanDlg::CIndexDatScanDlg() : CRecordScanDlg(IDD_INDEX_DAT_SCAN, RecordScanKind::IndexDat) {}

BOOL CRecordScanDlg::OnInitDialog()
{
    if (m_doc)
        m_volume = m_doc->m_engine.GetVolume();
    return CScanDlg::OnInitDialog();
}

void CRecordScanDlg::WriteTexts()
{
    SetDlgItemText(IDC_RECORDSCAN_FOLDERS, m_foldersText);
    SetDlgItemText(IDC_RECORDSCAN_FILES, m_filesText);
}

void CRecordScanDlg::ShowCounts(int folders, int files)
{
    m_folders = folders;
    m_files = files;
    m_foldersText.Format("%d", folders);
    m_filesText.Format("%d", files);
    if (m_hWnd)
        WriteTexts();
}

void CRecordScanDlg::RunScan()
{
    if (!m_doc || !m_volume) {
        OutputDebugStringA("record scan: no document or volume\n");
        EndScan(false);
        return;
    }
    m_doc->m_volume = m_volume;
    CMftRecordScan scan(*m_doc, *this, m_kind);
    EndScan(scan.Run() == IDOK);
}

void CLostRecordScanDlg::RunScan()
{
    if (m_volume && m_volume->m_fsCode != FS_NTFS && m_doc) {
        if (ChooseInodeWorker(*m_doc) == InodeWorker::None) {
            OutputDebugStringA("lost record scan: no inode scan for this file system\n");
            EndScan(false);
            return;
        }
        m_doc->m_volume = m_volume;
        CLostInodeScan scan(*m_doc, *this);
        EndScan(scan.Run() == IDOK);
        return;
    }
    CRecordScanDlg::RunScan();
}
