#include "ui/SplitterBars.h"

#include "platform/afx/ui/Dc.h"

#include <algorithm>

#ifndef WM_SIZING
#define WM_SIZING 0x0214
#endif

namespace {

RECT ScreenRectOf(HWND hwnd)
{
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}

RECT InClient(HWND parent, RECT r)
{
    ::ScreenToClient(parent, (POINT*)&r.left);
    ::ScreenToClient(parent, (POINT*)&r.right);
    return r;
}

} // namespace

BOOL CSplitterBarBase::Attach(CWnd* parent, UINT controlId)
{
    m_parent = parent;
    if (!SubclassDlgItem(controlId, parent))
        return FALSE;
    ModifyStyle(0, SS_NOTIFY);
    m_minFirst = 10;
    m_minSecond = 10;
    return TRUE;
}

void CSplitterBarBase::Detach()
{
    RemoveAllPanes();
    if (m_hWnd)
        UnsubclassWindow();
}

void CSplitterBarBase::LayoutPanes(const RECT& bar)
{
    HWND parent = m_parent->m_hWnd;
    for (int side = 0; side < 2; ++side) {
        for (UINT id : side == 0 ? m_firstPanes : m_secondPanes) {
            HWND pane = ::GetDlgItem(parent, (int)id);
            if (!pane)
                continue;
            RECT r = InClient(parent, ScreenRectOf(pane));
            if (side == 0)
                (m_vertical ? r.bottom : r.right) = (m_vertical ? bar.top : bar.left) - 1;
            else
                (m_vertical ? r.top : r.left) = (m_vertical ? bar.bottom : bar.right) + 1;
            ::MoveWindow(pane, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        }
    }
}

void CSplitterBarBase::Relayout()
{
    if (!m_hWnd || !m_parent)
        return;
    LayoutPanes(InClient(m_parent->m_hWnd, ScreenRectOf(m_hWnd)));
    m_parent->Invalidate(TRUE);
}

bool CSplitterBarBase::DragLimits(int& lo, int& hi) const
{
    HWND parent = m_parent->m_hWnd;
    RECT client{};
    ::GetClientRect(parent, &client);
    ::ClientToScreen(parent, (POINT*)&client.left);
    ::ClientToScreen(parent, (POINT*)&client.right);
    lo = (int)(m_vertical ? client.top : client.left) + m_minFirst;
    for (UINT id : m_firstPanes) {
        if (HWND pane = ::GetDlgItem(parent, (int)id)) {
            const RECT r = ScreenRectOf(pane);
            lo = std::max(lo, (int)(m_vertical ? r.top : r.left) + m_minFirst);
        }
    }
    hi = (int)(m_vertical ? client.bottom : client.right) - m_minSecond;
    for (UINT id : m_secondPanes) {
        if (HWND pane = ::GetDlgItem(parent, (int)id)) {
            const RECT r = ScreenRectOf(pane);
            hi = std::min(hi, (int)(m_vertical ? r.bottom : r.right) - m_minSecond);
        }
    }
    return lo < hi;
}

void CSplitterBarBase::Drag(POINT press)
{
    int lo = 0, hi = 0;
    if (!m_parent || ::GetCapture() || !DragLimits(lo, hi))
        return;
    const RECT bar = ScreenRectOf(m_hWnd);
    const int length = (int)(m_vertical ? bar.bottom - bar.top : bar.right - bar.left);
    const int offset = (int)(m_vertical ? press.y : press.x);
    // The cursor is kept between these (along the bar's axis).
    const int cursorLo = lo + offset, cursorHi = hi - (length - offset);
    POINT pressScreen = press;
    ::ClientToScreen(m_hWnd, &pressScreen);
    const int start = std::clamp((int)(m_vertical ? pressScreen.y : pressScreen.x), cursorLo, cursorHi);

    ::SetCapture(m_hWnd);
    CClientDC dc(m_parent);
    const RECT barInParent = InClient(m_parent->m_hWnd, bar);
    auto shifted = [&](int distance) {
        RECT r = barInParent;
        ::OffsetRect(&r, m_vertical ? 0 : distance, m_vertical ? distance : 0);
        return r;
    };
    // The drag rectangle is inverted: drawing it twice erases it.
    int shown = 0;
    RECT feedback = shifted(0);
    dc.InvertRect(&feedback);

    for (;;) {
        if (::GetCapture() != m_hWnd)
            break;
        MSG msg;
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage((int)msg.wParam);
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN)
            break;
        if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_ESCAPE)
                break;
            continue;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == m_hWnd) {
            POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ::ClientToScreen(m_hWnd, &at);
            const int where = std::clamp((int)(m_vertical ? at.y : at.x), cursorLo, cursorHi);
            const int distance = where - start;
            if (distance != shown) {
                dc.InvertRect(&feedback);
                shown = distance;
                feedback = shifted(shown);
                dc.InvertRect(&feedback);
            }
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }

    dc.InvertRect(&feedback);
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();

    // The dialog may have gone while the loop dispatched its messages.
    if (shown != 0 && ::IsWindow(m_hWnd) && ::IsWindow(m_parent->m_hWnd)) {
        const RECT moved = shifted(shown);
        ::SetWindowPos(m_hWnd, nullptr, moved.left, moved.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
        Relayout();
        m_parent->SendMessage(WM_SPLITTER_MOVED, (WPARAM)(LONG_PTR)shown, (LPARAM)GetDlgCtrlID());
    }
}

LRESULT CSplitterBarBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursor(nullptr, m_vertical ? IDC_SIZENS : IDC_SIZEWE));
        return TRUE;
    }
    if (message == WM_LBUTTONDOWN) {
        Drag(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CSplitterDialog::SetPanes(CSplitterPane* first, CSplitterPane* second, int percent)
{
    m_first.reset(first);
    m_second.reset(second);
    RECT client{};
    GetClientRect(&client);
    const int y = (int)((long long)(client.bottom - client.top) * percent / 100);
    m_divider = RECT{0, y - 2, client.right, y + 2};
    m_registered = true;
    m_collapsed = false;
    PlacePanes(FALSE);
    if (!m_second)
        Collapse();
}

void CSplitterDialog::PlacePanes(BOOL redraw)
{
    RECT client{};
    GetClientRect(&client);
    const int W = client.right, H = client.bottom, y = (m_divider.top + m_divider.bottom) / 2;
    if (m_first) {
        const CSplitterPane& p = *m_first;
        m_firstRect = RECT{p.m_noLeftMargin ? 0 : p.m_marginX, p.m_marginY, W - p.m_marginX, y - p.m_marginY - 2};
        if (p.m_wnd)
            p.m_wnd->MoveWindow(m_firstRect.left, m_firstRect.top, m_firstRect.right, m_firstRect.bottom, redraw);
    }
    if (m_second) {
        const CSplitterPane& p = *m_second;
        m_secondRect = RECT{m_firstRect.left, y + 2, W - p.m_marginX, H - y - p.m_marginY - 2};
        if (p.m_wnd)
            p.m_wnd->MoveWindow(m_secondRect.left, m_secondRect.top, m_secondRect.right, m_secondRect.bottom, redraw);
    }
    m_divider = RECT{0, y - 2, W, y + 2};
}

void CSplitterDialog::Collapse()
{
    m_collapsed = true;
    RECT client{};
    GetClientRect(&client);
    if (m_first && m_first->m_wnd)
        m_first->m_wnd->MoveWindow(0, 0, client.right, client.bottom, TRUE);
    if (m_second && m_second->m_wnd)
        m_second->m_wnd->ShowWindow(SW_HIDE);
}

void CSplitterDialog::Expand()
{
    if (m_first && m_first->m_wnd)
        m_first->m_wnd->MoveWindow(m_firstRect.left, m_firstRect.top, m_firstRect.right, m_firstRect.bottom, TRUE);
    if (m_second && m_second->m_wnd)
        m_second->m_wnd->ShowWindow(SW_SHOW);
    m_collapsed = false;
}

void CSplitterDialog::MoveDivider(int y)
{
    if (!m_first || !m_second)
        return;
    RECT client{};
    GetClientRect(&client);
    y = std::max(y, m_first->m_minHeight + m_first->m_marginY);
    y = std::min(y, (int)client.bottom - m_second->m_minHeight - m_second->m_marginY);
    m_divider = RECT{0, y - 2, client.right, y + 2};
    PlacePanes(TRUE);
}

void CSplitterDialog::OnSizing(RECT* rect)
{
    if (!m_registered || !m_first || !m_second || !rect)
        return;
    const int needH = m_divider.bottom + m_second->m_marginY + 8 + m_second->m_minHeight;
    if (rect->bottom - rect->top < needH)
        rect->bottom = rect->top + needH;
    const int needW = std::max(m_first->m_minWidth + m_first->m_marginX, m_second->m_minWidth + m_second->m_marginX) + 8;
    if (rect->right - rect->left < needW)
        rect->right = rect->left + needW;
}

bool CSplitterDialog::OnMouse(UINT message, LPARAM lParam)
{
    if (m_collapsed)
        return false;
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    {
        CClientDC dc(this);
        dc.DPtoLP(&at);
    }
    const bool onDivider = ::PtInRect(&m_divider, at) != 0;
    switch (message) {
    case WM_MOUSEMOVE:
        if (onDivider || m_dragging)
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
        if (m_dragging)
            MoveDivider(at.y);
        break;
    case WM_LBUTTONDOWN:
        if (onDivider) {
            ::SetCapture(m_hWnd);
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
            m_dragging = true;
        }
        break;
    case WM_LBUTTONUP:
        if (m_dragging) {
            MoveDivider(at.y);
            m_dragging = false;
            ::ReleaseCapture();
        }
        break;
    }
    return true;
}

LRESULT CSplitterDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZING:
        OnSizing((RECT*)lParam);
        return 0;
    case WM_SIZE:
        if (m_registered) {
            const int W = LOWORD(lParam), H = HIWORD(lParam);
            if (m_collapsed || !m_first || !m_second) {
                if (m_first && m_first->m_wnd)
                    m_first->m_wnd->MoveWindow(0, 0, W, H, TRUE);
            } else {
                // Both panes grow with the window: the divider keeps its share of the height.
                const int y = (m_divider.top + m_divider.bottom) / 2;
                const int oldH = m_secondRect.top + m_secondRect.bottom + m_second->m_marginY;
                const int moved = oldH > 0 ? (int)((long long)y * H / oldH) : y;
                MoveDivider(moved);
                m_divider.right = W;
            }
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        OnMouse(message, lParam);
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
