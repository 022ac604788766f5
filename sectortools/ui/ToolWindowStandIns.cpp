#include "sectortools/ui/ToolWindowStandIns.h"

#include "resources/resource.h"

namespace {
const int IDC_TOOL_TEXT = 1001;
}

CToolWindowStandIn::~CToolWindowStandIn()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CToolWindowStandIn::ShowTool(CWnd* parent)
{
    if (!m_hWnd && !Create(m_templateId, parent))
        return FALSE;
    SetDlgItemText(IDC_TOOL_TEXT, m_text);
    ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_hWnd);
    return TRUE;
}

void CToolWindowStandIn::SetRecordText(const CString& text)
{
    m_text = text;
    if (m_hWnd) {
        SetDlgItemText(IDC_TOOL_TEXT, m_text);
        Invalidate();
    }
}

void CToolWindowStandIn::OnCancel()
{
    ShowWindow(SW_HIDE);
}

CHexViewDlg::CHexViewDlg(CWnd* parent) : CToolWindowStandIn(IDD_FILE_HEX_VIEW, parent) {}

void CHexViewDlg::SetSource(const CFileRecord* record, const CString& name, const CString& size)
{
    m_record = record;
    SetRecordText(record ? name + "\r\n" + size : CString());
}

CSectorCompareDlg::CSectorCompareDlg(CWnd* parent) : CToolWindowStandIn(IDD_SECTOR_COMPARE, parent) {}

void CSectorCompareDlg::LoadSources(const CFileRecord* first, const CString& firstName, const CFileRecord* second,
                                    const CString& secondName)
{
    m_record = first;
    m_second = second;
    SetRecordText(first && second ? firstName + "\r\n" + secondName : CString());
}
