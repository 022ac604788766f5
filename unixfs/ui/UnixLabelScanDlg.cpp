#include "unixfs/ui/UnixLabelScanDlg.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/StringTable.h"

#include <cstring>

namespace {
const UINT IDS_HARD_DISK = 51294;
const char kPhysicalPrefix[] = "\\\\.\\PHYSICALDRIVE";
const size_t kPhysicalPrefixLength = 17;
} // namespace

BEGIN_MESSAGE_MAP(CUnixLabelScanDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_LABEL_SCAN_START, OnStartScan)
END_MESSAGE_MAP()

CUnixLabelScanDlg::CUnixLabelScanDlg() : CDialog(kTemplate, nullptr) {}

void CUnixLabelScanDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LABEL_SCAN_PROGRESS, m_progress);
    DDX_Text(dx, IDC_LABEL_SCAN_DRIVE, m_driveText);
    DDX_Text(dx, IDC_LABEL_SCAN_COUNT, m_countText);
    // Every exchange clears the stop flag: a failed partition-table read
    // abandons its branch only; Cancel, which comes later, stops the walk.
    m_stop = 0;
}

BOOL CUnixLabelScanDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stop = 0;
    m_progress.SetRange(0, 100);
    const char* path = m_engine ? m_engine->GetSourcePathText() : "";
    bool physical = strncmp(path, kPhysicalPrefix, kPhysicalPrefixLength) == 0 || strncmp(path, "$P", 2) == 0;
    if (physical)
        m_driveText.Format(LoadStringText(IDS_HARD_DISK).c_str(), m_engine->GetDriveNumber() + 1);
    if (!m_volume || !m_partitions || (!physical && (!m_engine || m_engine->GetSourceKind() != SOURCE_DISK_IMAGE))) {
        EndDialog(IDOK);
        return FALSE;
    }
    m_countText.Format("%d", m_partitions->GetCount());
    UpdateData(FALSE);
    SetTimer(kStartTimer, 0);
    return TRUE;
}

void CUnixLabelScanDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer || !IsWindowVisible())
        return;
    KillTimer(kStartTimer);
    PostMessage(WM_COMMAND, IDC_LABEL_SCAN_START, 0);
}

void CUnixLabelScanDlg::OnDestroy()
{
    KillTimer(kStartTimer);
    CDialog::OnDestroy();
}

void CUnixLabelScanDlg::OnStartScan()
{
    KillTimer(kStartTimer);
    ScanDrive();
}

bool CUnixLabelScanDlg::AfterCylinder(int percent, int found)
{
    m_countText.Format("%d", found);
    m_progress.SetPos(percent);
    UpdateData(FALSE);
    PumpOneMessage(this);
    return m_stop == 1;
}

void CUnixLabelScanDlg::ScanDrive()
{
    m_scanner = CUnixLabelScanner(m_volume, m_partitions);
    m_result = m_scanner.ScanDrive(this);
    m_countText.Format("%d", m_partitions->GetCount());
    if (GetSafeHwnd())
        UpdateData(FALSE);
    EndDialog(m_result == LABEL_SCAN_FINISHED ? IDOK : IDCANCEL);
}

void CUnixLabelScanDlg::ScanFirstSectorAndClose()
{
    m_scanner = CUnixLabelScanner(m_volume, m_partitions);
    EndDialog(m_scanner.ScanFirstSector() ? IDOK : IDCANCEL);
}

int CUnixLabelScanDialogs::RunModal(UINT templateId, DialogRequest& request)
{
    if (templateId != CUnixLabelScanDlg::kTemplate)
        return RunNext(templateId, request);
    CUnixLabelScanDlg dialog;
    dialog.m_document = static_cast<CCorvessaDoc*>(request.document);
    dialog.m_engine = static_cast<CRecoveryEngine*>(request.engine);
    dialog.m_volume = static_cast<CDiskVolume*>(request.volume);
    dialog.m_partitions = static_cast<CPartitionList*>(request.list);
    return (int)dialog.DoModal();
}

void InstallUnixLabelScanDialog()
{
    static CUnixLabelScanDialogs dialogs;
    dialogs.Install();
}
