#include "wizard/ListFillProgressDlg.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/MessageQueue.h"
#include "resources/resource.h"
#include "wizard/CorvessaView.h"

namespace {
const int IDC_FILL_PROGRESS = 1096;
}

BEGIN_MESSAGE_MAP(CListFillProgressDlg, CDialog)
    ON_WM_TIMER()
    ON_COMMAND(CListFillProgressDlg::kFillCommand, OnFill)
END_MESSAGE_MAP()

CListFillProgressDlg::CListFillProgressDlg(CCorvessaView* view, CWnd* parent)
    : CDialog(IDD_LIST_FILL_PROGRESS, parent), m_view(view)
{
}

void CListFillProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FILL_PROGRESS, m_progress);
}

BOOL CListFillProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_progress.SetRange(0, 100);
    SetTimer(kStartTimer, USER_TIMER_MINIMUM, nullptr);
    return TRUE;
}

void CListFillProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer || !IsWindowVisible())
        return;
    KillTimer(kStartTimer);
    PostMessage(WM_COMMAND, kFillCommand, 0);
}

void CListFillProgressDlg::OnFill()
{
    CCorvessaDoc* doc = m_view ? m_view->GetDoc() : nullptr;
    CFileRecordList* records = doc ? doc->m_currentList : nullptr;
    if (!records) {
        EndDialog(IDCANCEL);
        return;
    }
    CListCtrl& list = m_view->GetListCtrl();
    list.SetRedraw(FALSE);
    const int count = records->GetCount();
    for (int i = 0; i < count && !m_cancelled; ++i) {
        m_view->InsertRow(list, i, records->GetAt(i));
        ++m_inserted;
        m_progress.SetPos((int)((long long)i * 100 / count));
        UpdateData(FALSE);
        PumpOneMessage(this);
    }
    list.SetRedraw(TRUE);
    list.Invalidate();
    EndDialog(m_cancelled ? IDCANCEL : IDOK);
}
