#include "scans/ScanDlg.h"

#include "core/CancelPump.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/Time.h"

BEGIN_MESSAGE_MAP(CScanDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CScanDlg::CScanDlg(UINT templateId, UINT_PTR timerId, UINT startCommand, CWnd* parent)
    : CDialog(templateId, parent), m_timerId(timerId), m_startCommand(startCommand)
{
}

BOOL CScanDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    WriteTexts();
    if (SetTimer(m_timerId, 0, nullptr))
        return TRUE;
    if (m_endWithoutTimer)
        EndDialog(IDCANCEL);
    return FALSE;
}

void CScanDlg::OnTimer(UINT_PTR id)
{
    if (id != m_timerId || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(m_timerId);
    PostMessage(WM_COMMAND, MAKEWPARAM(m_startCommand, 0), 0);
}

void CScanDlg::OnDestroy()
{
    KillTimer(m_timerId);
    CDialog::OnDestroy();
}

BOOL CScanDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == m_startCommand && HIWORD(wParam) == 0 && lParam == 0) {
        // Once per dialog: a second post of the command finds it running or done.
        if (m_running)
            return TRUE;
        m_running = true;
        m_times.Start(ScanClockSeconds());
        ResetCounters();
        UpdateData(TRUE);
        RunScan();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CScanDlg::OnCancel()
{
    m_cancelled = 1;
}

void CScanDlg::WriteTexts()
{
    if (m_controls.position)
        SetDlgItemText(m_controls.position, m_positionText);
    if (m_controls.elapsed)
        SetDlgItemText(m_controls.elapsed, m_times.m_elapsedText);
    if (m_controls.remaining)
        SetDlgItemText(m_controls.remaining, m_times.m_remainingText);
}

void CScanDlg::ShowPosition(ULONGLONG position)
{
    int percent = ScanPercent(position, m_scanFirst, m_scanLast);
    bool timesChanged = m_times.UpdateTimes(ScanClockSeconds(), position, m_scanFirst, m_scanLast);
    if (m_minWriteInterval) {
        ULONGLONG now = GetTickCount64();
        if (percent == m_shownPercent && !timesChanged && now - m_lastWrite < m_minWriteInterval)
            return;
        m_lastWrite = now;
    }
    m_shownPercent = percent;
    if (percent >= 0 && m_controls.progress)
        ::SendDlgItemMessage(m_hWnd, m_controls.progress, PBM_SETPOS, (WPARAM)percent, 0);
    m_positionText.Format("%llu", (unsigned long long)position);
    WriteTexts();
}

void CScanDlg::Pump()
{
    PumpOneMessage(this);
}

void CScanDlg::ShowMessage(UINT stringId)
{
    PromptMessageId(stringId, MB_OK | MB_ICONEXCLAMATION);
}

bool CScanDlg::Step(ULONGLONG position)
{
    ShowPosition(position);
    Pump();
    return IsCancelRequested();
}

void CScanDlg::EndScan(bool reachedEnd)
{
    if (reachedEnd)
        CDialog::OnOK();
    else
        EndDialog(IDCANCEL);
}
