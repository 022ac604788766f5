// CCmdTarget and CWnd over the window layer: handle map, message maps,
// command and notification routing, reflection, PreTranslateMessage.
#pragma once

#include "platform/afx/AfxException.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Object.h"
#include "platform/winui/ScrollBar.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/WinUser.h"

class CCmdTarget;
class CDC;
class CWnd;

struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    explicit CPoint(LPARAM lp) : POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} {}
};

struct CRect : RECT {
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// One entry: a window message (nCode and ids 0), a command or notification
// (nCode and the id range), or a reflected one (nMessage from WM_REFLECT_BASE).
typedef BOOL (*AFX_PMSG_THUNK)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AFX_PMSG_THUNK pfn;
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define WM_REFLECT_BASE 0xBC00
#define ID_HELP 0xE146
#define CBN_SELCHANGE 1
#define LBN_SELCHANGE 1
#define HELP_CONTEXT 0x0001
#define HELP_FINDER 0x000B

#define afx_msg

#define DECLARE_MESSAGE_MAP()                                                                                           \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;                                                                  \
                                                                                                                       \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                                 \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        typedef theClass ThisClass [[maybe_unused]];                                                                   \
        typedef baseClass TheBaseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                                              \
    {0, 0, 0, 0, nullptr}                                                                                              \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};                      \
    return &messageMap;                                                                                                \
    }

#define AFX_THUNK(body)                                                                                                \
    [](CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) -> BOOL {                           \
        (void)message;                                                                                                 \
        (void)wParam;                                                                                                  \
        (void)lParam;                                                                                                  \
        (void)result;                                                                                                  \
        ThisClass* self = static_cast<ThisClass*>(t);                                                                  \
        (void)self;                                                                                                    \
        body                                                                                                           \
    }

#define AFX_WM(msg, body) {msg, 0, 0, 0, AFX_THUNK(body)},

#define ON_WM_CREATE() AFX_WM(WM_CREATE, *result = self->OnCreate((LPCREATESTRUCT)lParam); return TRUE;)
#define ON_WM_DESTROY() AFX_WM(WM_DESTROY, self->OnDestroy(); return TRUE;)
#define ON_WM_PAINT() AFX_WM(WM_PAINT, self->OnPaint(); return TRUE;)
#define ON_WM_TIMER() AFX_WM(WM_TIMER, self->OnTimer((UINT_PTR)wParam); return TRUE;)
#define ON_WM_CLOSE() AFX_WM(WM_CLOSE, self->OnClose(); return TRUE;)
#define ON_WM_SIZE() AFX_WM(WM_SIZE, self->OnSize((UINT)wParam, (short)LOWORD(lParam), (short)HIWORD(lParam)); return TRUE;)
#define ON_WM_SHOWWINDOW() AFX_WM(WM_SHOWWINDOW, self->OnShowWindow((BOOL)wParam, (UINT)lParam); return TRUE;)
#define ON_WM_ENABLE() AFX_WM(WM_ENABLE, self->OnEnable((BOOL)wParam); return TRUE;)
#define ON_WM_CANCELMODE() AFX_WM(WM_CANCELMODE, self->OnCancelMode(); return TRUE;)
#define ON_WM_SETFOCUS() AFX_WM(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle((HWND)wParam)); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_WM(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle((HWND)wParam)); return TRUE;)
#define ON_WM_GETDLGCODE() AFX_WM(WM_GETDLGCODE, *result = (LRESULT)self->OnGetDlgCode(); return TRUE;)
#define ON_WM_KEYDOWN() AFX_WM(WM_KEYDOWN, self->OnKeyDown((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return TRUE;)
#define ON_WM_KEYUP() AFX_WM(WM_KEYUP, self->OnKeyUp((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return TRUE;)
#define ON_WM_CHAR() AFX_WM(WM_CHAR, self->OnChar((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return TRUE;)
#define ON_WM_MOUSEMOVE() AFX_WM(WM_MOUSEMOVE, self->OnMouseMove((UINT)wParam, CPoint(lParam)); return TRUE;)
#define ON_WM_LBUTTONDOWN() AFX_WM(WM_LBUTTONDOWN, self->OnLButtonDown((UINT)wParam, CPoint(lParam)); return TRUE;)
#define ON_WM_LBUTTONUP() AFX_WM(WM_LBUTTONUP, self->OnLButtonUp((UINT)wParam, CPoint(lParam)); return TRUE;)
#define ON_WM_LBUTTONDBLCLK() AFX_WM(WM_LBUTTONDBLCLK, self->OnLButtonDblClk((UINT)wParam, CPoint(lParam)); return TRUE;)
#define ON_WM_RBUTTONDOWN() AFX_WM(WM_RBUTTONDOWN, self->OnRButtonDown((UINT)wParam, CPoint(lParam)); return TRUE;)
#define ON_WM_RBUTTONUP() AFX_WM(WM_RBUTTONUP, self->OnRButtonUp((UINT)wParam, CPoint(lParam)); return TRUE;)
#define ON_WM_MOUSELEAVE() AFX_WM(WM_MOUSELEAVE, self->OnMouseLeave(); return TRUE;)
#define ON_WM_MOUSEWHEEL()                                                                                             \
    AFX_WM(WM_MOUSEWHEEL, *result = self->OnMouseWheel(LOWORD(wParam), (short)HIWORD(wParam), CPoint(lParam));        \
           return TRUE;)
#define ON_WM_VSCROLL()                                                                                                \
    AFX_WM(WM_VSCROLL, self->OnVScroll(LOWORD(wParam), HIWORD(wParam), CWnd::FromHandle((HWND)lParam)); return TRUE;)
#define ON_WM_HSCROLL()                                                                                                \
    AFX_WM(WM_HSCROLL, self->OnHScroll(LOWORD(wParam), HIWORD(wParam), CWnd::FromHandle((HWND)lParam)); return TRUE;)
#define ON_WM_MOUSEACTIVATE()                                                                                          \
    AFX_WM(WM_MOUSEACTIVATE,                                                                                           \
           *result = self->OnMouseActivate(CWnd::FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam));            \
           return TRUE;)
#define ON_WM_SETCURSOR()                                                                                              \
    AFX_WM(WM_SETCURSOR, *result = self->OnSetCursor(CWnd::FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam)); \
           return TRUE;)
#define ON_WM_NCHITTEST() AFX_WM(WM_NCHITTEST, *result = self->OnNcHitTest(CPoint(lParam)); return TRUE;)
#define ON_WM_ACTIVATE()                                                                                               \
    AFX_WM(WM_ACTIVATE, self->OnActivate(LOWORD(wParam), CWnd::FromHandle((HWND)lParam), HIWORD(wParam) != 0);         \
           return TRUE;)
#define ON_WM_GETMINMAXINFO() AFX_WM(WM_GETMINMAXINFO, self->OnGetMinMaxInfo((MINMAXINFO*)lParam); return TRUE;)
#define ON_WM_SYSCOMMAND() AFX_WM(WM_SYSCOMMAND, self->OnSysCommand((UINT)wParam, lParam); return TRUE;)
#define ON_WM_QUERYDRAGICON() AFX_WM(WM_QUERYDRAGICON, *result = (LRESULT)self->OnQueryDragIcon(); return TRUE;)
#define ON_WM_SETTEXT() AFX_WM(WM_SETTEXT, *result = self->OnSetText(wParam, lParam); return TRUE;)
#define ON_WM_GETTEXT() AFX_WM(WM_GETTEXT, *result = self->OnGetText(wParam, lParam); return TRUE;)
#define WM_QUERYDRAGICON 0x0037
// Painting entries: the handlers take a CDC (platform/afx/ui/Dc.h) for the HDC.
#define ON_WM_ERASEBKGND() AFX_WM(WM_ERASEBKGND, *result = self->OnEraseBkgnd(CDC::FromHandle((HDC)wParam)); return TRUE;)
// Every WM_CTLCOLOR* message, with its CTLCOLOR_* kind.
#define AFX_CTLCOLOR(msg)                                                                                              \
    AFX_WM(msg, *result = (LRESULT)self->OnCtlColor(CDC::FromHandle((HDC)wParam), CWnd::FromHandle((HWND)lParam),      \
                                                   (UINT)(message - WM_CTLCOLORMSGBOX));                              \
           return TRUE;)
#define ON_WM_CTLCOLOR()                                                                                               \
    AFX_CTLCOLOR(WM_CTLCOLORMSGBOX) AFX_CTLCOLOR(WM_CTLCOLOREDIT) AFX_CTLCOLOR(WM_CTLCOLORLISTBOX)                     \
    AFX_CTLCOLOR(WM_CTLCOLORBTN) AFX_CTLCOLOR(WM_CTLCOLORDLG) AFX_CTLCOLOR(WM_CTLCOLORSCROLLBAR)                       \
    AFX_CTLCOLOR(WM_CTLCOLORSTATIC)
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// ---- reflected colour queries ----
// A control answers its parent's WM_CTLCOLOR* itself with
// HBRUSH CtlColor(CDC* dc, UINT ctlColor); a null brush leaves the query to
// the parent's default. Reached when the parent has no WM_CTLCOLOR handler
// or its handler calls CWnd::OnCtlColor.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                                           \
     AFX_THUNK(*result = (LRESULT)self->CtlColor(CDC::FromHandle((HDC)wParam), (UINT)lParam);                          \
               return *result != 0;)},
// ---- end of reflected colour queries ----

#define ON_MESSAGE(msg, memberFxn) AFX_WM(msg, *result = self->memberFxn(wParam, lParam); return TRUE;)

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, (UINT)(id), (UINT)(id), AFX_THUNK(self->memberFxn(); return TRUE;)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                                        \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(idLast), AFX_THUNK(self->memberFxn((UINT)LOWORD(wParam)); return TRUE;)},
#define ON_CONTROL(code, id, memberFxn)                                                                                \
    {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), AFX_THUNK(self->memberFxn(); return TRUE;)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_NOTIFY(code, id, memberFxn)                                                                                 \
    {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id),                                                                  \
     AFX_THUNK(self->memberFxn((NMHDR*)lParam, result); return TRUE;)},
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                             \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0, AFX_THUNK(self->memberFxn((NMHDR*)lParam, result); return TRUE;)},
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                                          \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0, AFX_THUNK(return self->memberFxn((NMHDR*)lParam, result);)},
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                            \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0, AFX_THUNK(self->memberFxn(); return TRUE;)},
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                                         \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0, AFX_THUNK(return self->memberFxn();)},

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;
    // Commands (WM_COMMAND code and id) through the message maps.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam);
    // The wait cursor over the application; nothing off the interface thread.
    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // First entry of the maps (most derived first) for the message, code and id.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
    friend class CCmdUI;
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The framework object of hwnd; FromHandle makes a temporary one when none is attached.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();

    // Message handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A reflected notification: TRUE when this control took it (the parent then does not get it).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void PreSubclassWindow() {}
    virtual void PostNcDestroy() {}
    virtual BOOL OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) override;
    LRESULT Default();
    BOOL PreTranslateInput(MSG* msg);
    BOOL IsDialogMessage(MSG* msg) { return ::IsDialogMessage(m_hWnd, msg); }

    // Wrappers.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    void SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
    int GetDlgItemText(int id, CString& text) const;
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetFocus() const { return FromHandle(::GetFocus()); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    // The thread's caret in this window (made hidden).
    void CreateSolidCaret(int width, int height) { ::CreateCaret(m_hWnd, nullptr, width, height); }
    void ShowCaret() { ::ShowCaret(m_hWnd); }
    void HideCaret() { ::HideCaret(m_hWnd); }
    static void SetCaretPos(POINT point) { ::SetCaretPos(point.x, point.y); }
    static CPoint GetCaretPos()
    {
        CPoint point;
        ::GetCaretPos(&point);
        return point;
    }
    // A child in its parent's client area; a pop-up on its owner (or
    // alternateOwner) when that is visible, else on the screen; kept on the screen.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw, 0); }
    DWORD GetStyle() const { return (DWORD)::GetWindowLong(m_hWnd, GWL_STYLE); }
    DWORD GetExStyle() const { return (DWORD)::GetWindowLong(m_hWnd, GWL_EXSTYLE); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) 
    {
        ::SetScrollInfo(m_hWnd, bar, info, redraw);
        return m_hWnd != nullptr;
    }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const
    {
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, bar, info);
    }
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    // Lays out the control bars with ids first..last along the client area
    // (each bar aligns itself) and moves the child leftOver into what is
    // left; reposQuery only answers that rectangle in rectParam.
    enum RepositionFlags : UINT { reposDefault = 0, reposQuery = 1, reposExtra = 2 };
    void RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags = reposDefault, LPRECT rectParam = nullptr,
                        LPCRECT rectClient = nullptr);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(class CDataExchange* dx);

protected:
    // Default handlers (each runs the default window procedure).
    afx_msg int OnCreate(LPCREATESTRUCT) { return (int)Default(); }
    afx_msg void OnDestroy() { Default(); }
    afx_msg void OnPaint() { Default(); }
    afx_msg void OnTimer(UINT_PTR) { Default(); }
    afx_msg void OnClose() { Default(); }
    afx_msg void OnSize(UINT, int, int) { Default(); }
    afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
    afx_msg void OnEnable(BOOL) { Default(); }
    afx_msg void OnCancelMode() { Default(); }
    afx_msg void OnSetFocus(CWnd*) { Default(); }
    afx_msg void OnKillFocus(CWnd*) { Default(); }
    afx_msg UINT OnGetDlgCode() { return (UINT)Default(); }
    afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
    afx_msg void OnKeyUp(UINT, UINT, UINT) { Default(); }
    afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
    afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnMouseLeave() { Default(); }
    afx_msg BOOL OnMouseWheel(UINT, short, CPoint) { return (BOOL)Default(); }
    afx_msg void OnVScroll(UINT, UINT, CWnd*) { Default(); }
    afx_msg void OnHScroll(UINT, UINT, CWnd*) { Default(); }
    afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return (int)Default(); }
    afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return (BOOL)Default(); }
    afx_msg LRESULT OnNcHitTest(CPoint) { return Default(); }
    afx_msg void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    afx_msg void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
    afx_msg HCURSOR OnQueryDragIcon() { return (HCURSOR)Default(); }
    afx_msg LRESULT OnSetText(WPARAM, LPARAM) { return Default(); }
    afx_msg LRESULT OnGetText(WPARAM, LPARAM) { return Default(); }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return (BOOL)Default(); }
    // The control's reflected answer (ON_WM_CTLCOLOR_REFLECT), else the default.
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

    WNDPROC m_pfnSuper = nullptr;
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend void AfxAttachCreatingWindow(HWND, const CREATESTRUCT*);
    friend class CDialog;
    // The window being created by this thread (attached before its first message).
    static CWnd*& Creating();
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A WM_CTLCOLOR* query answered by the control it is about; TRUE when it did.
    BOOL ReflectCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A window class of the style, cursor, background and icon (none for 0),
// registered once; its name lives for the process.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
// Installs the framework's hooks into the window layer (idempotent).
void AfxInstallWindowHooks();
// The PreTranslateMessage walk from msg->hwnd outwards (and F1 as the Help command).
BOOL AfxPreTranslateMessage(MSG* msg);
