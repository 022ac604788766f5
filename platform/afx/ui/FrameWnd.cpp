/*
 * Runs a frame window: its creation, the view inside it, the layout of its bars and the routing of
 * commands. Create parks the context in m_creating, and the WM_CREATE handler passes it to
 * OnCreateClient, so the first view exists before CreateEx returns. Size changes go to
 * RecalcLayout, which gives the view what the menu bar, toolbar and status bar leave over.
 * m_activeView does not own its view; m_ownedViews holds those made by CreateView.
 */
#include "platform/afx/ui/FrameWnd.h"

#include "platform/winui/Menu.h"

#include <vector>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

LPCSTR CFrameWnd::DefaultClass()
{
    // Registered once, on first use; later calls reuse the stored result. A failed registration is
    // remembered too and gives null each time.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "AfxFrameOrView";
        return ::RegisterClass(&wc) != 0;
    }();
    return registered ? "AfxFrameOrView" : nullptr;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT menuId,
                       DWORD exStyle, CCreateContext* context)
{
    if (menuId && !m_menu.LoadMenu(menuId))
        return FALSE;
    // WM_CREATE arrives inside CreateEx and reads the context from here. The pointer is the
    // caller's, so it is cleared as soon as the call returns.
    m_creating = context;
    const BOOL made = CreateEx(exStyle, className ? className : DefaultClass(), title, style, rect, parent, 0);
    m_creating = nullptr;
    if (!made)
        return FALSE;
    if (m_menu.m_hMenu)
        ::SetMenu(m_hWnd, m_menu.m_hMenu);
    // The menu was attached after the window was made and takes height from the view, so the
    // layout is done again.
    RecalcLayout();
    return TRUE;
}

BOOL CFrameWnd::OnCreateClient(CCreateContext* context)
{
    // No view class is not an error: the frame is simply made without a view.
    if (!context || !context->m_pNewViewClass)
        return TRUE;
    return CreateView(context) != nullptr;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id)
{
    if (!context || !context->m_pNewViewClass || !context->m_pNewViewClass->IsDerivedFrom(RUNTIME_CLASS(CView)))
        return nullptr;
    CObject* made = context->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(made);
    if (!view) {
        // The class made something that is no CView, or nothing at all; deleting null does no
        // harm.
        delete made;
        return nullptr;
    }
    context->m_pCurrentFrame = this;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 0, 0}, this, id, context)) {
        delete view;
        return nullptr;
    }
    // From here the frame owns the view. Up to this point a failure had to delete it by hand.
    m_ownedViews.emplace_back(view);
    context->m_pLastView = view;
    // Only the first view becomes active by itself; later ones need SetActiveView.
    if (!m_activeView)
        m_activeView = view;
    return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* previous = m_activeView;
    m_activeView = view;
    if (!notify)
        return;
    // The old view hears of the change before the new one. Setting the same view again skips the
    // deactivation but still sends the activation.
    if (previous && previous != view)
        previous->OnActivateView(FALSE, view, previous);
    if (view)
        view->OnActivateView(TRUE, view, previous);
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible)
{
    // Collected before any is called, because OnInitialUpdate may create, destroy or reorder child
    // windows and upset the sibling walk.
    std::vector<CView*> views;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (auto* view = dynamic_cast<CView*>(CWnd::FromHandlePermanent(child)))
            views.push_back(view);
    for (CView* view : views)
        view->OnInitialUpdate();
    if (!m_activeView && !views.empty())
        SetActiveView(views.front());
    RecalcLayout();
    if (makeVisible)
        ShowWindow(SW_SHOW);
}

void CFrameWnd::RecalcLayout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    // Bars count by their own style: the frame may not be shown yet.
    auto shown = [](HWND bar) { return bar && (::GetWindowLongPtr(bar, GWL_STYLE) & WS_VISIBLE); };
    // The menu bar lies inside the client area here. With a 300 high client, a 20 high menu bar, a
    // 28 high toolbar and a 22 high status bar, the view starts at 48 and is 300 - 48 - 22 = 230
    // high.
    client.top += winui::MenuBarHeight(m_hWnd);
    if (HWND tools = ::GetDlgItem(m_hWnd, AFX_IDW_TOOLBAR); shown(tools)) {
        RECT r{};
        ::GetWindowRect(tools, &r);
        const int h = r.bottom - r.top;
        ::MoveWindow(tools, 0, client.top, client.right, h, TRUE);
        client.top += h;
    }
    if (HWND status = ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR); shown(status)) {
        RECT r{};
        ::GetWindowRect(status, &r);
        const int h = r.bottom - r.top;
        ::MoveWindow(status, 0, client.bottom - h, client.right, h, TRUE);
        client.bottom -= h;
        if (auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandlePermanent(status)))
            bar->UpdatePanes();
    }
    // Comes last, when both edges are final. The height is held at 0 when the bars need more room
    // than the frame has.
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        ::MoveWindow(pane, client.left, client.top, client.right - client.left,
                     client.bottom > client.top ? client.bottom - client.top : 0, TRUE);
}

void CFrameWnd::SetMessageText(LPCSTR text)
{
    if (auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR))))
        bar->SetPaneText(0, text);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam)
{
    // The active view first, then the frame, then the view's document.
    if (m_activeView && m_activeView->OnCmdMsg(nID, nCode, wParam, lParam))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, wParam, lParam))
        return TRUE;
    CDocument* document = GetActiveDocument();
    return document && document->OnCmdMsg(nID, nCode, wParam, lParam);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // Base handling goes first; -1 from either step makes the window's creation fail, and with
        // it Create.
        if (result == -1 || !OnCreateClient(m_creating))
            return -1;
        return result;
    }
    case WM_SIZE: {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        RecalcLayout();
        return result;
    }
    case WM_SETFOCUS:
        // The frame passes the keyboard focus on to its view and ends the message here.
        if (m_activeView && m_activeView->m_hWnd) {
            m_activeView->SetFocus();
            return 0;
        }
        break;
    case WM_DESTROY:
        // Cleared before the children are destroyed, so that no command or focus change is sent to
        // a view on its way out.
        m_activeView = nullptr;
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
