#include "database/ui/DbRecordViewPanel.h"

#include "database/ui/DbDocumentServices.h"
#include "database/ui/DbRecordListDlg.h"
#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"

#include <algorithm>

namespace {

const int kBottomMargin = 15;

} // namespace

BEGIN_MESSAGE_MAP(CDbRecordViewPanel, CDialog)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CDbRecordViewPanel::CDbRecordViewPanel(CWnd* parent) : CDialog(IDD_DB_RECORD_VIEW, parent) {}

void CDbRecordViewPanel::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DB_RECORDS_LIST, m_list);
}

BOOL CDbRecordViewPanel::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.m_document = m_document;
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    return TRUE;
}

void CDbRecordViewPanel::OnSize(UINT, int width, int height)
{
    if (!m_list.GetSafeHwnd() || !IsWindowVisible())
        return;
    RECT r{};
    ::GetWindowRect(m_list.m_hWnd, &r);
    POINT at{r.left, r.top};
    ::ScreenToClient(m_hWnd, &at);
    int listWidth = std::max(0, width - 2 * (int)at.x);
    int listHeight = std::max(0, height - kBottomMargin - (int)at.y);
    m_list.SetWindowPos(nullptr, 0, 0, listWidth, listHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_list.Invalidate();
}

void CDbRecordViewPanel::Reset()
{
    m_list.Clear();
    m_record = nullptr;
}

void CDbRecordViewPanel::Refresh()
{
    m_list.m_document = m_document;
    m_list.Clear();
    m_list.BuildColumns();
    const CDbTableDef* def = m_document && m_record ? FindDbTableInfo(*m_document, m_record) : nullptr;
    if (def)
        m_list.ShowObject(m_record, def, DbObjectEngine(*m_document, m_record));
    m_list.Invalidate();
}
