// CToolBarCtrl and CToolBar.
#include "platform/afx/ui/ToolBar.h"

#include "platform/afx/ui/CmdUI.h"
#include "platform/win32/Resources.h"

#include <algorithm>
#include <cstdint>
#include <vector>

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!RegisterBarClasses())
        return FALSE;
    return CWnd::Create(TOOLBARCLASSNAME, nullptr, style, rect, parent, id);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    DWORD windowStyle = (style & (WS_CHILD | WS_VISIBLE)) | ((style & CBRS_ALIGN_BOTTOM) ? CCS_BOTTOM : CCS_TOP) |
                        TBSTYLE_FLAT;
    CRect none(0, 0, 0, 0);
    return CToolBarCtrl::Create(windowStyle | WS_CHILD, none, parent, id);
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    if (count < 0 || count > TB_MAX_BUTTONS || (count > 0 && !ids))
        return FALSE;
    while (GetButtonCount() > 0)
        DeleteButton(0);
    std::vector<TBBUTTON> buttons((size_t)count);
    int image = 0;
    for (int i = 0; i < count; i++) {
        TBBUTTON& b = buttons[(size_t)i];
        b.idCommand = (int)ids[i];
        b.iString = -1;
        if (ids[i] == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
        } else {
            b.iBitmap = image++;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = TBSTYLE_BUTTON;
        }
    }
    return AddButtons(count, buttons.data());
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, CRect, UINT id)
{
    DWORD windowStyle = (style & (WS_CHILD | WS_VISIBLE)) | ((style & CBRS_ALIGN_BOTTOM) ? CCS_BOTTOM : CCS_TOP) |
                        (controlStyle & 0xFFFFu);
    CRect none(0, 0, 0, 0);
    return CToolBarCtrl::Create(windowStyle | WS_CHILD, none, parent, id);
}

namespace {

uint16_t Word(const BYTE* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

// A button in a toolbar: Enable and SetCheck change the button.
class CToolCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        m_bEnabled = on;
        m_bEnableChanged = TRUE;
        if (auto* bar = static_cast<CToolBar*>(m_pOther))
            bar->EnableButton((int)m_nID, on);
    }
    void SetCheck(int check) override
    {
        m_nCheck = check;
        if (auto* bar = static_cast<CToolBar*>(m_pOther))
            bar->CheckButton((int)m_nID, check != 0);
    }
    void SetText(LPCSTR text) override
    {
        m_text = text ? text : "";
        m_bTextChanged = TRUE;
    }
};

} // namespace

BOOL CToolBar::LoadToolBar(LPCSTR name)
{
    DWORD size = 0;
    const BYTE* data = FindResourceData(RT_TOOLBAR, name, &size);
    if (!data || size < 8 || Word(data) != 1)
        return FALSE;
    const int width = Word(data + 2), height = Word(data + 4), count = Word(data + 6);
    if (width < 1 || height < 1 || count > TB_MAX_BUTTONS || size < 8u + 2u * (DWORD)count)
        return FALSE;
    std::vector<UINT> ids((size_t)count);
    for (int i = 0; i < count; i++)
        ids[(size_t)i] = Word(data + 8 + 2 * i);
    if (!SetButtons(ids.data(), count))
        return FALSE;
    SetSizes(CSize(width + 7, height + 7), CSize(width, height));
    DWORD bitmapSize = 0;
    if (FindResourceData(RT_BITMAP, name, &bitmapSize)) {
        CBitmap bitmap;
        m_resourceImages.DeleteImageList();
        if (bitmap.LoadBitmap(name) && m_resourceImages.Create(width, height, ILC_COLOR24 | ILC_MASK, count, 0) &&
            m_resourceImages.Add(&bitmap, RGB(192, 192, 192)) >= 0)
            SetImageList(&m_resourceImages);
    }
    return TRUE;
}

BOOL CToolBar::SetButtonText(int index, LPCSTR text)
{
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    CString copy(text ? text : "");
    info.pszText = copy.GetBuffer(0);
    BOOL done = SetButtonInfo(index, &info);
    copy.ReleaseBuffer();
    return done;
}

CString CToolBar::GetButtonText(int index) const
{
    char text[257] = {};
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    info.pszText = text;
    info.cchText = (int)sizeof(text);
    return GetButtonInfo(index, &info) ? CString(text) : CString();
}

void CToolBar::SetSizes(SIZE button, SIZE image)
{
    SetBitmapSize(image);
    SetButtonSize(button);
}

UINT CToolBar::GetItemID(int index) const
{
    TBBUTTON button{};
    if (!GetButton(index, &button))
        return 0;
    return (button.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : (UINT)button.idCommand;
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!target)
        target = GetParent();
    if (!target)
        return;
    HWND self = m_hWnd;
    CToolCmdUI state;
    state.m_pOther = this;
    state.m_nIndexMax = (UINT)GetButtonCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        TBBUTTON button{};
        if (!GetButton((int)state.m_nIndex, &button) || (button.fsStyle & TBSTYLE_SEP))
            continue;
        state.m_nID = (UINT)button.idCommand;
        state.DoUpdate(target, disableIfNoHandler);
        if (!::IsWindow(self))
            return; // a handler destroyed the bar
        state.m_nIndexMax = (UINT)GetButtonCount();
    }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        LRESULT r = CToolBarCtrl::WindowProc(message, wParam, lParam);
        if (r != -1)
            ::SetTimer(m_hWnd, kIdleUpdateTimer, kIdleUpdateInterval, nullptr);
        return r;
    }
    if (message == WM_TIMER && wParam == kIdleUpdateTimer) {
        if (IsWindowVisible())
            OnUpdateCmdUI(nullptr, FALSE);
        return 0;
    }
    if (message == WM_DESTROY)
        ::KillTimer(m_hWnd, kIdleUpdateTimer);
    return CToolBarCtrl::WindowProc(message, wParam, lParam);
}

void CWnd::RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags, LPRECT rectParam, LPCRECT rectClient)
{
    CRect remaining;
    if (rectClient)
        remaining = *rectClient;
    else
        GetClientRect(&remaining);
    HWND leftOverWindow = nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const UINT id = (UINT)::GetDlgCtrlID(child);
        if (id == leftOver && leftOver)
            leftOverWindow = child;
        if (id < first || id > last || !(::GetWindowLongPtr(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        if (flags != reposQuery)
            ::SendMessage(child, WM_SIZE, SIZE_RESTORED, 0); // the bar aligns itself
        RECT r;
        ::GetWindowRect(child, &r);
        ::ScreenToClient(m_hWnd, (POINT*)&r.left);
        ::ScreenToClient(m_hWnd, (POINT*)&r.right);
        // A bar along the bottom edge (a status bar by default) or the top.
        if (r.top > (remaining.top + remaining.bottom) / 2)
            remaining.bottom = std::min(remaining.bottom, r.top);
        else
            remaining.top = std::max(remaining.top, r.bottom);
    }
    if (flags == reposQuery) {
        if (rectParam)
            *rectParam = remaining;
        return;
    }
    if (leftOverWindow)
        ::MoveWindow(leftOverWindow, remaining.left, remaining.top, remaining.Width(), remaining.Height(), TRUE);
}
