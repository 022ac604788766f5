/*
 * Imports a deletion log inside a modal dialog that starts by itself. A timer waits for the window
 * to become visible and posts the scan command, whose handler runs the import on the same thread.
 * The import calls back to show its count and progress and to pump messages, through which Cancel
 * can set m_cancel. The import's result decides how the dialog closes.
 */
#include "engine/ui/LogImportDlg.h"

#include "core/CancelPump.h"
#include "platform/afx/ui/DataExchange.h"
#include "engine/CorvessaDoc.h"

namespace {
const UINT_PTR START_TIMER = 2100;
}

BEGIN_MESSAGE_MAP(CLogImportDlg, CDialog)
    ON_COMMAND(IDC_LOG_SCAN, OnScanLog)
    ON_WM_DESTROY()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CLogImportDlg::CLogImportDlg(CWnd* parent) : CDialog(IDD_LOG_IMPORT, parent) {}

void CLogImportDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG_PROGRESS, m_progress);
    DDX_Text(dx, IDC_LOG_COUNT, m_recordCountText);
}

BOOL CLogImportDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_lastDay = SYSTEMTIME{};
    m_cancel = 0;
    // The base class has already run the data exchange that attaches the control, so its handle
    // can be tested here.
    if (m_progress.m_hWnd)
        m_progress.SetRange(0, 100);
    return SetTimer(START_TIMER, 1, nullptr) != 0;
}

void CLogImportDlg::OnDestroy()
{
    KillTimer(START_TIMER);
    CDialog::OnDestroy();
}

void CLogImportDlg::OnTimer(UINT_PTR id)
{
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_LOG_SCAN, 0);
}

void CLogImportDlg::OnCancel()
{
    m_cancel = 1;
}

void CLogImportDlg::ShowCount(int count)
{
    m_recordCountText.Format("%d", count);
    UpdateData(FALSE);
}

void CLogImportDlg::SetProgress(int percent)
{
    if (m_progress.m_hWnd)
        m_progress.SetPos(percent);
}

void CLogImportDlg::Pump()
{
    PumpOneMessage(this);
}

void CLogImportDlg::OnScanLog()
{
    // The scan pumps messages, so a repeated command could otherwise start a second import inside
    // the first.
    if (m_running || !m_doc)
        return;
    m_running = true;
    UpdateData(TRUE);
    // The caller may leave m_engine unset; the document's own engine is then used.
    CRecoveryEngine& engine = m_engine ? *m_engine : m_doc->m_engine;
    CDeletionLogImport import(*m_doc, engine, *this);
    BOOL finished = import.OnScanLog();
    // Copied out because the import object is local and is gone when this method returns.
    m_lastDay = import.m_lastDay;
    m_running = false;
    EndDialog(finished ? IDOK : IDCANCEL);
}
