/*
 * Runs a detection file writer from a dialog that starts the work by itself. Initialisation sets a
 * timer, the first tick that finds the window visible runs the writer to its end, and the dialog
 * closes with IDOK or IDCANCEL according to the result. The drive and requested size must be set
 * before that tick, and m_createMode holds the writer's mode afterwards.
 */
#include "ui/DetectionFileDlg.h"

#include "core/CancelPump.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

namespace {
const UINT_PTR START_TIMER = 3829;
const UINT IDS_CARRY_OVER = 51581;
}

BEGIN_MESSAGE_MAP(CDetectionFileDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CDetectionFileDlg::CDetectionFileDlg(CWnd* parent) : CDialog(IDD_DETECTION_FILE, parent) {}

void CDetectionFileDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DETECTION_PROGRESS, m_progress);
    DDX_Control(dx, IDC_DETECTION_BUTTON, m_imageButton);
}

BOOL CDetectionFileDlg::OnInitDialog()
{
    // Stands until the writer's own mode replaces it.
    m_createMode = 2;
    if (!SetTimer(START_TIMER, 0, nullptr))
        return FALSE;
    CDialog::OnInitDialog();
    if (m_imageButton.m_hWnd) {
        m_imageButton.SetBitmapIds(IDB_THEMED_BUTTON, 0xC6C3C6);
        m_imageButton.EnableWindow(FALSE);
    }
    return TRUE;
}

void CDetectionFileDlg::OnPaint()
{
    // Validates the window; the controls draw themselves.
    CPaintDC dc(this);
}

void CDetectionFileDlg::OnTimer(UINT_PTR id)
{
    // A tick that comes too early leaves the timer running, so the next one tries again.
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    // Windows timers repeat, so this one is stopped before the long work begins.
    KillTimer(START_TIMER);
    CreateDetectionFile();
}

BOOL CDetectionFileDlg::CreateDetectionFile()
{
    // Turns away a second call made while the writer is still at work.
    if (m_running)
        return FALSE;
    m_running = true;
    CDetectionFileWriter writer(*this);
    writer.m_drive = m_drive;
    writer.m_requestedSize = m_requestedSize;
    BOOL made = writer.CreateDetectionFile();
    m_createMode = writer.m_createMode;
    m_running = false;
    EndDialog(made ? IDOK : IDCANCEL);
    return made;
}

bool CDetectionFileDlg::SetProgressRange(DWORD range)
{
    if (!m_progress.m_hWnd)
        return false;
    // With a step of 1, a range of 100 takes 100 calls of StepProgress to fill.
    m_progress.SetRange32(0, (int)range);
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    return true;
}

void CDetectionFileDlg::StepProgress()
{
    if (m_progress.m_hWnd)
        m_progress.StepIt();
}

void CDetectionFileDlg::Pump()
{
    UpdateData(FALSE);
    PumpOneMessage(this);
}

int CDetectionFileDlg::AskCarryOver()
{
    return PromptMessage(IDS_CARRY_OVER, LoadStringText(IDS_CARRY_OVER), MB_YESNO | MB_ICONQUESTION, "Velmorant");
}
