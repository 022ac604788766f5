// CStatusBarCtrl and CStatusBar.
#include "platform/afx/ui/StatusBar.h"

#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"

#include <QFontMetrics>

#include <algorithm>

BOOL CStatusBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!RegisterBarClasses())
        return FALSE;
    return CWnd::Create(STATUSCLASSNAME, nullptr, style, rect, parent, id);
}

int CStatusBarCtrl::GetTextLength(int pane, int* type) const
{
    LRESULT r = SendMessage(SB_GETTEXTLENGTH, pane, 0);
    if (type)
        *type = HIWORD(r);
    return LOWORD(r);
}

CString CStatusBarCtrl::GetText(int pane, int* type) const
{
    int length = GetTextLength(pane, type);
    CString text;
    char* buffer = text.GetBufferSetLength(length);
    SendMessage(SB_GETTEXT, pane, (LPARAM)buffer);
    text.ReleaseBuffer(length);
    return text;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    DWORD windowStyle = (style & (WS_CHILD | WS_VISIBLE)) | ((style & CBRS_ALIGN_TOP) ? CCS_TOP : CCS_BOTTOM);
    CRect none(0, 0, 0, 0);
    return CStatusBarCtrl::Create(windowStyle | WS_CHILD, none, parent, id);
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (count < 0 || count > SB_MAX_PARTS || (count > 0 && !ids))
        return FALSE;
    m_panes.clear();
    QFontMetrics fm(winui::FontFromHandle((HFONT)SendMessage(WM_GETFONT, 0, 0)));
    bool ok = true;
    for (int i = 0; i < count; i++) {
        Pane p;
        p.id = ids[i];
        if (p.id == ID_SEPARATOR) {
            p.style = SBPS_NOBORDERS | (i == 0 ? SBPS_STRETCH : 0);
        } else {
            ok = p.text.LoadString(p.id) && ok;
            p.width = fm.horizontalAdvance(winui::FromAnsi(p.text.GetString()));
        }
        m_panes.push_back(p);
    }
    UpdatePanes();
    return ok ? TRUE : FALSE;
}

void CStatusBar::UpdatePanes()
{
    if (!m_hWnd || m_panes.empty())
        return;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    const int pad = 8;
    int fixed = 0;
    int stretch = -1;
    for (size_t i = 0; i < m_panes.size(); i++) {
        if ((m_panes[i].style & SBPS_STRETCH) && stretch < 0)
            stretch = (int)i;
        else
            fixed += m_panes[i].width + pad;
    }
    std::vector<int> edges;
    int x = 0;
    for (size_t i = 0; i < m_panes.size(); i++) {
        int w = (int)i == stretch ? std::max(0, (int)rc.right - fixed - 2 * (int)m_panes.size())
                                  : m_panes[i].width + pad;
        x += w + 2;
        edges.push_back(i + 1 == m_panes.size() && stretch < 0 ? -1 : x);
    }
    SetParts((int)edges.size(), edges.data());
    for (size_t i = 0; i < m_panes.size(); i++)
        SendPane((int)i);
}

void CStatusBar::SendPane(int index)
{
    const Pane& p = m_panes[(size_t)index];
    LPCSTR text = (p.style & SBPS_DISABLED) ? "" : p.text.GetString();
    SetText(text, index, (int)(p.style & (SBPS_NOBORDERS | SBPS_POPOUT | SBPS_OWNERDRAW)));
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_panes.size(); i++)
        if (m_panes[i].id == id)
            return (int)i;
    return -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && (size_t)index < m_panes.size() ? m_panes[(size_t)index].id : 0;
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || (size_t)index >= m_panes.size()) {
        id = 0, style = 0, width = 0;
        return;
    }
    const Pane& p = m_panes[(size_t)index];
    id = p.id, style = p.style, width = p.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || (size_t)index >= m_panes.size())
        return;
    Pane& p = m_panes[(size_t)index];
    p.id = id;
    p.style = style;
    p.width = std::clamp(width, 0, 10000);
    UpdatePanes();
}

UINT CStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && (size_t)index < m_panes.size() ? m_panes[(size_t)index].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index < 0 || (size_t)index >= m_panes.size())
        return;
    m_panes[(size_t)index].style = style;
    UpdatePanes();
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && (size_t)index < m_panes.size() ? m_panes[(size_t)index].text : CString();
}

BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL update)
{
    if (index < 0 || (size_t)index >= m_panes.size())
        return FALSE;
    m_panes[(size_t)index].text = text;
    SendPane(index);
    if (update)
        ::UpdateWindow(m_hWnd);
    return TRUE;
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CStatusBarCtrl::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        UpdatePanes();
    return r;
}
