/*
 * Runs a backup write inside a modal dialog while the window stays responsive. Initialisation
 * finds the volume and starts a timer; once the window is visible, the timer posts the start
 * command, whose handler runs the writer to its end on the same thread. The writer reports through
 * the host methods, which copy text to the controls. Its Pump calls let messages in, so Cancel can
 * set a flag for the writer to read, and the result then closes the dialog.
 */
#include "engine/ui/BackupWriteDlg.h"

#include "core/CancelPump.h"
#include "platform/afx/ui/DataExchange.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Dc.h"
#include "platform/win32/StringTable.h"

#include <cstdio>

namespace {
const UINT_PTR START_TIMER = 5;
}

BEGIN_MESSAGE_MAP(CBackupWriteDlg, CDialog)
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_COMMAND(IDC_BACKUP_START, OnStartBackup)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CBackupWriteDlg::CBackupWriteDlg(CWnd* parent) : CDialog(IDD_BACKUP_WRITE, parent) {}

void CBackupWriteDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_BACKUP_FOLDER, m_folderText);
    DDX_Text(dx, IDC_BACKUP_ENTRY, m_entryText);
    DDX_Text(dx, IDC_BACKUP_STATUS, m_statusText);
    DDX_Text(dx, IDC_BACKUP_FOLDERS, m_folderCountText);
    DDX_Text(dx, IDC_BACKUP_FILES, m_fileCountText);
}

BOOL CBackupWriteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pathWidth = 30;
    m_measureWidth = 1;
    m_engine = m_doc ? &m_doc->m_engine : nullptr;
    m_volume = m_engine ? m_engine->GetVolume() : nullptr;
    if (!m_volume || !m_doc->IsSourceSet()) {
        EndDialog(IDOK);
        return TRUE;
    }
    ShowCounts(0, 0);
    SetTimer(START_TIMER, 100, nullptr);
    return TRUE;
}

void CBackupWriteDlg::OnDestroy()
{
    KillTimer(START_TIMER);
    CDialog::OnDestroy();
}

void CBackupWriteDlg::OnTimer(UINT_PTR id)
{
    // Ticks are ignored until the window shows, and the timer keeps running, so the check repeats
    // about every 100 ms.
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    // Stopping the timer first keeps a later tick from posting a second start. Posting the command
    // lets this handler return before the long write begins.
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_BACKUP_START, 0);
}

void CBackupWriteDlg::OnPaint()
{
    // Constructed even when nothing is measured, because it validates the window; without it,
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (!m_measureWidth)
        return;
    HWND folder = ::GetDlgItem(m_hWnd, IDC_BACKUP_FOLDER);
    TEXTMETRIC metrics = {};
    if (folder && dc.GetTextMetrics(&metrics) && metrics.tmAveCharWidth > 0) {
        RECT r;
        ::GetClientRect(folder, &r);
        // Leaves one average character free on each side: a client width of 400 with characters of
        // 8 gives (400 - 16) / 8 = 48. A result of 0 or less keeps the default of 30.
        int width = (r.right - r.left - 2 * metrics.tmAveCharWidth) / metrics.tmAveCharWidth;
        if (width > 0)
            m_pathWidth = width;
    }
    m_measureWidth = 0;
}

void CBackupWriteDlg::OnCancel()
{
    // Does not call the base class, which would end the dialog while the writer is still using it.
    m_cancel = 1;
}

void CBackupWriteDlg::ShowStatus(UINT id)
{
    m_statusText = LoadStringText(id).c_str();
    UpdateData(FALSE);
}

void CBackupWriteDlg::ShowFolder(const CString& path)
{
    m_folderText = path;
    UpdateData(FALSE);
}

void CBackupWriteDlg::ShowEntry(const char* name)
{
    m_entryText = name ? name : "";
    UpdateData(FALSE);
}

void CBackupWriteDlg::ShowCounts(int folders, int files)
{
    m_folderCountText.Format("%d", folders);
    m_fileCountText.Format("%d", files);
    UpdateData(FALSE);
}

void CBackupWriteDlg::Pump()
{
    PumpOneMessage(this);
}

void CBackupWriteDlg::OnStartBackup()
{
    // Messages are handled during the write, so a second start command can arrive before the first
    // has finished.
    if (m_running)
        return;
    m_running = true;
    UpdateData(TRUE);
    CBackupWriter writer(*m_doc, *this);
    writer.m_targetPath = m_targetPath;
    m_written = writer.Run();
    m_failure = writer.m_failure;
    m_running = false;
    EndDialog(m_written ? IDOK : IDCANCEL);
}
