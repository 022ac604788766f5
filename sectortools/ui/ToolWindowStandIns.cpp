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

CClusterHexDlg::CClusterHexDlg(CWnd* parent) : CToolWindowStandIn(IDD_CLUSTER_HEX, parent) {}
