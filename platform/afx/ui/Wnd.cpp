#include "platform/afx/ui/Wnd.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

std::unordered_map<HWND, CWnd*> g_permanent;
std::unordered_map<HWND, std::unique_ptr<CWnd>> g_temporary;

struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local std::vector<CurrentMessage> t_current;

BOOL DialogHook(CWnd* dialog, MSG* msg)
{
    if (AfxPreTranslateMessage(msg))
        return TRUE;
    return dialog && dialog->m_hWnd && ::IsDialogMessage(dialog->m_hWnd, msg);
}

} // namespace

void AfxAttachCreatingWindow(HWND hwnd, const CREATESTRUCT*)
{
    CWnd*& creating = CWnd::Creating();
    CWnd* w = creating;
    if (!w)
        return;
    creating = nullptr;
    w->m_hWnd = hwnd;
    g_permanent[hwnd] = w;
    w->m_pfnSuper = (WNDPROC)::SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
}

void AfxInstallWindowHooks()
{
    winui::SetWindowCreateHook(AfxAttachCreatingWindow);
    winui::SetPreTranslateHook(AfxPreTranslateMessage);
    SetDialogMessageHook(DialogHook);
}

BOOL AfxPreTranslateMessage(MSG* msg)
{
    if (!msg->hwnd)
        return FALSE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && !(GetKeyState(VK_SHIFT) & 0x8000) &&
        !(GetKeyState(VK_CONTROL) & 0x8000)) {
        HWND top = GetAncestor(msg->hwnd, GA_ROOT);
        ::SendMessage(top, WM_COMMAND, ID_HELP, 0);
        return TRUE;
    }
    CWnd* main = AfxGetMainWnd();
    HWND stop = main ? main->m_hWnd : nullptr;
    HWND h = msg->hwnd;
    for (int depth = 0; h && depth < 1000; ++depth) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(msg))
            return TRUE;
        if (h == stop)
            break;
        h = ::GetParent(h);
    }
    return FALSE;
}

// ---------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID)
                return e;
        if (!map->pfnGetBaseMap)
            break;
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam)
{
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, (UINT)nCode, nID);
    if (!e)
        return FALSE;
    LRESULT r = 0;
    return e->pfn(this, WM_COMMAND, wParam, lParam, &r);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd*& CWnd::Creating()
{
    thread_local CWnd* creating = nullptr;
    return creating;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd) {
        HWND h = m_hWnd;
        g_permanent.erase(h);
        if (m_pfnSuper && ::IsWindow(h))
            ::SetWindowLongPtr(h, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
        m_hWnd = nullptr;
        if (winui::IsUiRunning())
            ::DestroyWindow(h);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    auto it = g_permanent.find(hwnd);
    return it == g_permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd))
        return w;
    auto it = g_temporary.find(hwnd);
    if (it != g_temporary.end() && ::IsWindow(hwnd))
        return it->second.get();
    if (!::IsWindow(hwnd))
        return nullptr;
    // Temporary objects of windows that are gone are dropped here.
    for (auto i = g_temporary.begin(); i != g_temporary.end();)
        i = ::IsWindow(i->first) ? std::next(i) : g_temporary.erase(i);
    auto w = std::make_unique<CWnd>();
    w->m_hWnd = hwnd;
    CWnd* p = w.get();
    g_temporary[hwnd] = std::move(w);
    struct Release {
        ~Release()
        {
            for (auto& [h, w] : g_temporary)
                w->m_hWnd = nullptr;
        }
    };
    static Release release; // temporary objects never destroy their windows
    return p;
}

BOOL CWnd::Attach(HWND hwnd)
{
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    m_hWnd = hwnd;
    g_permanent[hwnd] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h)
        g_permanent.erase(h);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (!Attach(hwnd))
        return FALSE;
    PreSubclassWindow();
    m_pfnSuper = (WNDPROC)::SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND h = parent ? ::GetDlgItem(parent->m_hWnd, (int)id) : nullptr;
    return h && SubclassWindow(h);
}

HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper && m_hWnd)
        ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id)
{
    AfxInstallWindowHooks();
    Creating() = this;
    HWND h = ::CreateWindowEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, (HMENU)(UINT_PTR)id,
                              nullptr, nullptr);
    Creating() = nullptr;
    return h != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* w = CWnd::FromHandlePermanent(hwnd);
    if (!w)
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        LRESULT r = w->WindowProc(message, wParam, lParam);
        WNDPROC super = w->m_pfnSuper;
        if (CWnd::FromHandlePermanent(hwnd) == w) {
            if (super)
                ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LONG_PTR)super);
            w->Detach();
            w->m_pfnSuper = nullptr;
            w->PostNcDestroy(); // may delete w
        }
        return r;
    }
    // w may be gone when WindowProc returns: nothing touches it afterwards.
    return w->WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    t_current.push_back({message, wParam, lParam});
    struct Pop {
        ~Pop() { t_current.pop_back(); }
    } pop;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (OnNotify(wParam, lParam, &r)) {
            *result = r;
            return TRUE;
        }
        return FALSE;
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0);
    if (!e)
        return ReflectCtlColor(message, wParam, lParam, result);
    LRESULT r = 0;
    if (!e->pfn(this, message, wParam, lParam, &r))
        return FALSE;
    *result = r;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    if (t_current.empty())
        return 0;
    CurrentMessage m = t_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CWnd::PreTranslateInput(MSG* msg)
{
    if ((msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) &&
        (msg->message < WM_MOUSEFIRST || msg->message > WM_MOUSELAST))
        return FALSE;
    return IsDialogMessage(msg);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = (HWND)lParam;
    if (control) {
        if (CWnd* child = FromHandlePermanent(control)) {
            LRESULT r = 0;
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
    }
    return OnCmdMsg(id, control ? code : 0, wParam, lParam);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, wParam, lParam))
        return TRUE;
    // A plain command a window does not handle goes to the application (Help).
    if (nCode == 0 && !(GetStyle() & WS_CHILD))
        if (CWinApp* app = AfxGetApp())
            return app->OnCmdMsg(nID, nCode, wParam, lParam);
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    if (CWnd* child = FromHandlePermanent(hdr->hwndFrom))
        if (child->OnChildNotify(WM_NOTIFY, wParam, lParam, result))
            return TRUE;
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, hdr->code, (UINT)hdr->idFrom);
    return e && e->pfn(this, WM_NOTIFY, wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    UINT code;
    if (message == WM_COMMAND)
        code = HIWORD(wParam);
    else if (message == WM_NOTIFY)
        code = reinterpret_cast<NMHDR*>(lParam)->code;
    else
        return FALSE;
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_REFLECT_BASE + message, code, 0);
    if (!e)
        return FALSE;
    LRESULT r = 0;
    BOOL taken = e->pfn(this, WM_REFLECT_BASE + message, wParam, lParam, &r);
    if (result)
        *result = r;
    return taken;
}

// ---- reflected colour queries ----

BOOL CWnd::ReflectCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC)
        return FALSE;
    CWnd* child = FromHandlePermanent((HWND)lParam);
    if (!child || child == this)
        return FALSE;
    const AFX_MSGMAP_ENTRY* e = child->FindEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
    if (!e)
        return FALSE;
    LRESULT r = 0;
    if (!e->pfn(child, WM_REFLECT_BASE + WM_CTLCOLOR, wParam, (LPARAM)(message - WM_CTLCOLORMSGBOX), &r) || !r)
        return FALSE;
    if (result)
        *result = r;
    return TRUE;
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    if (t_current.empty())
        return nullptr;
    CurrentMessage m = t_current.back();
    LRESULT r = 0;
    if (ReflectCtlColor(m.message, m.wParam, m.lParam, &r))
        return (HBRUSH)r;
    return (HBRUSH)Default();
}

// ---- end of reflected colour queries ----

void CWnd::GetWindowText(CString& text) const
{
    int n = ::GetWindowTextLength(m_hWnd);
    char* p = text.GetBufferSetLength(n);
    ::GetWindowText(m_hWnd, p, n + 1);
    text.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    HWND h = ::GetDlgItem(m_hWnd, id);
    text.Empty();
    if (!h)
        return 0;
    int n = ::GetWindowTextLength(h);
    char* p = text.GetBufferSetLength(n);
    ::GetWindowText(h, p, n + 1);
    text.ReleaseBuffer();
    return text.GetLength();
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetStyle();
    DWORD next = (style & ~remove) | add;
    if (next == style)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, (LONG)next);
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetExStyle();
    DWORD next = (style & ~remove) | add;
    if (next == style)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_EXSTYLE, (LONG)next);
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    std::string title = caption ? caption : AfxGetAppTitle();
    return ::MessageBox(m_hWnd, text, title.c_str(), type);
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    if (!m_hWnd)
        return;
    RECT self{};
    ::GetWindowRect(m_hWnd, &self);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    const RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    RECT area = screen;
    bool child = (GetStyle() & WS_CHILD) != 0;
    HWND centre = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (child && centre) {
        ::GetClientRect(centre, &area);
    } else if (centre && ::IsWindowVisible(centre) && !::IsIconic(centre)) {
        ::GetWindowRect(centre, &area);
    }
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    if (!child) {
        x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
        y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static std::set<std::string> names;
    char name[96];
    snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, (void*)cursor, (void*)background, (void*)icon);
    auto found = names.find(name);
    if (found != names.end())
        return found->c_str();
    WNDCLASS wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    if (!::RegisterClass(&wc))
        return nullptr;
    return names.insert(name).first->c_str();
}
