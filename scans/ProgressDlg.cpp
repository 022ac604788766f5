#include "scans/ProgressDlg.h"

#include "core/CancelPump.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/StringTable.h"

IMPLEMENT_DYNAMIC(CProgressDlg, CDialog)

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_PROGRESS_STATUS_START, OnStart)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* parent) : CDialog(IDD_PROGRESS_STATUS, parent) {}

void CProgressDlg::SetTask(CProgressTask* task, int param, LPCSTR title)
{
    m_task = task;
    m_taskParam = param;
    m_title = title ? title : "";
}

void CProgressDlg::SetTask(CProgressTask* task, int param, UINT titleId)
{
    SetTask(task, param, LoadStringText(titleId).c_str());
}

void CProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS_STATUS_TITLE, m_titleCtrl);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDC_PROGRESS_STATUS_BAR, m_progress);
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_progress.SetPos(0);
    m_progress.SetRange(0, 100);
    m_titleCtrl.SetWindowText(m_title);
    return SetTimer(kStartTimer, 0, nullptr) != 0;
}

void CProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(kStartTimer);
    PostMessage(WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_STATUS_START, 0), 0);
}

void CProgressDlg::OnDestroy()
{
    KillTimer(kStartTimer);
    CDialog::OnDestroy();
}

void CProgressDlg::OnStart()
{
    if (m_task)
        m_task->Run(m_taskParam);
    if (m_cancelled == 0)
        OnOK();
}

void CProgressDlg::OnCancel()
{
    m_cancelled = 1;
    EndDialog(IDCANCEL);
}

int CProgressDlg::SetProgress(int pos)
{
    int previous = m_progress.SetPos(pos);
    PumpOneMessage(this);
    return previous;
}
