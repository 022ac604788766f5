#include "scans/DbPageScanDlg.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "database/DbPageGeometry.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/DebugOutput.h"

CDbPageScanDlg::CDbPageScanDlg(CWnd* parent) : CScanDlg(kTemplate, kTimer, kStartCommand, parent)
{
    m_endWithoutTimer = true;
}

void CDbPageScanDlg::DoDataExchange(CDataExchange* dx)
{
    CScanDlg::DoDataExchange(dx);
    DDX_Control(dx, IDC_DBSCAN_PROGRESS, m_progress);
    DDX_Text(dx, IDC_DBSCAN_RANGE, m_rangeText);
    DDX_Text(dx, IDC_DBSCAN_POSITION, m_positionText);
    DDX_Text(dx, IDC_DBSCAN_SOURCE, m_sourceName);
    DDX_Text(dx, IDC_DBSCAN_VOLUME_SIZE, m_volumeSize);
    DDX_Text(dx, IDC_DBSCAN_ELAPSED, m_elapsedText);
    DDX_Text(dx, IDC_DBSCAN_REMAINING, m_remainingText);
    DDX_Text(dx, IDC_DBSCAN_COUNT1, m_countText1);
    DDX_Text(dx, IDC_DBSCAN_COUNT2, m_countText2);
}

BOOL CDbPageScanDlg::OnInitDialog()
{
    if (m_engine)
        m_engine->GetSourceDisplayName(m_sourceName);
    if (m_volume) {
        ULONGLONG clusters = m_volume->m_clusterCount;
        m_volumeSize.Format("%lu(%luM)", (unsigned long)clusters,
                            (unsigned long)m_volume->ClustersToMegabytes((DWORD)clusters));
    }
    m_rangeText.Format("%lu - %lu", (unsigned long)m_firstCluster, (unsigned long)m_lastCluster);
    m_countText1 = "0";
    m_countText2 = "0";
    SetScanRange(m_firstCluster, m_lastCluster);
    return CScanDlg::OnInitDialog();
}

void CDbPageScanDlg::ResetCounters()
{
    m_counters[0] = m_counters[1] = m_counters[2] = 0;
}

void CDbPageScanDlg::SetText(int control, const char* text)
{
    switch (control) {
    case IDC_DBSCAN_COUNT1:
        m_countText1 = text;
        break;
    case IDC_DBSCAN_COUNT2:
        m_countText2 = text;
        break;
    case IDC_DBSCAN_POSITION:
        m_positionText = text;
        break;
    case IDC_DBSCAN_ELAPSED:
        m_elapsedText = text;
        break;
    case IDC_DBSCAN_REMAINING:
        m_remainingText = text;
        break;
    default:
        break;
    }
}

void CDbPageScanDlg::SetProgress(int percent)
{
    if (percent == m_percent || !m_progress.m_hWnd)
        return;
    m_percent = percent;
    m_progress.SetPos(percent);
}

void CDbPageScanDlg::Refresh()
{
    if (m_hWnd)
        UpdateData(FALSE);
}

void CDbPageScanDlg::Pump()
{
    CScanDlg::Pump();
}

void CDbPageScanDlg::ShowMessage(int message)
{
    if (message == DB_SCAN_MESSAGE_MEMORY)
        PromptMessageId(DB_SCAN_MESSAGE_MEMORY, MB_OK | MB_ICONSTOP);
    else if (message == DB_SCAN_MESSAGE_GEOMETRY)
        OutputDebugStringA("page scan: the sector is larger than the engine's page\n");
}

int CDbPageScanDlg::RunPageScan()
{
    if (m_firstCluster > 0xFFFFFFFFull || m_lastCluster > 0xFFFFFFFFull) {
        OutputDebugStringA("page scan: the range lies beyond 32-bit clusters\n");
        return IDCANCEL;
    }
    int result = RunDbPageScan(*m_doc, *m_volume, (DWORD)m_firstCluster, (DWORD)m_lastCluster, *this);
    return result == IDOK ? IDOK : IDCANCEL;
}

void CDbPageScanDlg::RunScan()
{
    if (!m_doc || !m_volume) {
        OutputDebugStringA("page scan: no document or volume\n");
        EndScan(false);
        return;
    }
    int engine = (int)m_doc->m_dbEngine;
    if (engine < DB_ENGINE_ORACLE || engine > DB_ENGINE_INFORMIX) {
        OutputDebugStringA("page scan: no page scan for this database engine\n");
        EndScan(false);
        return;
    }
    int result = RunPageScan();
    Refresh();
    EndScan(result == IDOK);
}

int CDbPageScanDialogs::RunModal(UINT templateId, DialogRequest& request)
{
    if (templateId != CDbPageScanDlg::kTemplate)
        return RunNext(templateId, request);
    CDbPageScanDlg dialog;
    dialog.m_doc = static_cast<CCorvessaDoc*>(request.document);
    dialog.m_engine = static_cast<CRecoveryEngine*>(request.engine);
    dialog.m_volume = static_cast<CDiskVolume*>(request.volume);
    dialog.m_firstCluster = request.first;
    dialog.m_lastCluster = request.last;
    return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
}

void InstallDbPageScanDialog()
{
    static CDbPageScanDialogs dialogs;
    dialogs.Install();
}
