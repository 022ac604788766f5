/*
 * Turns owner-draw messages that come back to a control into calls of its virtual methods, and
 * packs and unpacks the messages too involved for an inline wrapper. Each WindowProc here first
 * offers the message to OwnerDraw, and the list and combo boxes offer it to OwnerMeasure as well;
 * what these do not take goes on to CWnd::WindowProc. The item text getters of both list kinds
 * share ReadItemText. The tooltip methods that name a tool build its identity in FillInfo, so a
 * tool is found again only by the window and id it was added with.
 */
#include "platform/afx/ui/Controls.h"

#include <algorithm>
#include <cstring>

namespace {

// The reflected owner-draw messages a control class turns into its virtual calls.
template <class Control>
bool OwnerDraw(Control* control, UINT message, LPARAM lParam)
{
    // A zero lParam is turned away because DrawItem gets it as a structure pointer; the message
    // then counts as unhandled and reaches the base WindowProc.
    if (message == WM_REFLECT_BASE + WM_DRAWITEM && lParam) {
        control->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return true;
    }
    return false;
}

template <class Control>
bool OwnerMeasure(Control* control, UINT message, LPARAM lParam)
{
    if (message == WM_REFLECT_BASE + WM_MEASUREITEM && lParam) {
        control->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return true;
    }
    return false;
}

} // namespace

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OwnerDraw(this, message, lParam))
        return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OwnerDraw(this, message, lParam))
        return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OwnerDraw(this, message, lParam) || OwnerMeasure(this, message, lParam))
        return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OwnerDraw(this, message, lParam) || OwnerMeasure(this, message, lParam))
        return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OwnerDraw(this, message, lParam))
        return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CEdit::GetSel(int& start, int& end) const
{
    DWORD a = 0, b = 0;
    // Both ends come back through 32-bit variables, so positions past 65535 survive, unlike in the
    // packed DWORD that the other GetSel returns.
    SendMessage(EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    start = (int)a;
    end = (int)b;
}

void CEdit::SetSel(int start, int end, BOOL noScroll)
{
    SendMessage(EM_SETSEL, (WPARAM)start, end);
    if (!noScroll)
        SendMessage(EM_SCROLLCARET);
}

int CEdit::GetLine(int line, LPSTR buffer, int max) const
{
    if (!buffer || max <= 0)
        return 0;
    // The message reads the buffer's size from its first word.
    if (max < (int)sizeof(WORD)) {
        // With max = 1 the caller's buffer cannot hold the two-byte size, so the exchange goes
        // through room, and just the n bytes reported are copied back.
        char room[sizeof(WORD)];
        WORD size = (WORD)max;
        memcpy(room, &size, sizeof size);
        int n = (int)SendMessage(EM_GETLINE, (WPARAM)line, (LPARAM)room);
        memcpy(buffer, room, (size_t)n);
        return n;
    }
    // Clamps before the cast: a max of 70000 becomes 65535, where the bare cast would leave 70000
    // - 65536 = 4464.
    WORD size = (WORD)std::min(max, 0xFFFF);
    memcpy(buffer, &size, sizeof size);
    return (int)SendMessage(EM_GETLINE, (WPARAM)line, (LPARAM)buffer);
}

namespace {
// An item's text through the control's length and text messages; room for
// a pointer-sized item of a list without strings.
void ReadItemText(const CWnd& control, UINT lengthMessage, UINT textMessage, int index, CString& text)
{
    int n = (int)control.SendMessage(lengthMessage, (WPARAM)index);
    if (n < 0) {
        text.Empty();
        return;
    }
    // Where a pointer has 8 bytes, a 3-character text still gets an 8-byte buffer, since a list
    // without strings may write the item's data there; ReleaseBuffer then cuts the string to the 3
    // that textMessage reports, or to 0 on an error.
    char* p = text.GetBufferSetLength(std::max(n, (int)sizeof(ULONG_PTR)));
    int got = (int)control.SendMessage(textMessage, (WPARAM)index, (LPARAM)p);
    text.ReleaseBuffer(got < 0 ? 0 : got);
}
} // namespace

void CListBox::GetText(int index, CString& text) const
{
    ReadItemText(*this, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const
{
    LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    outside = HIWORD(r) != 0;
    return LOWORD(r);
}

void CComboBox::GetLBText(int index, CString& text) const
{
    ReadItemText(*this, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    PBRANGE range{};
    SendMessage(PBM_GETRANGE, TRUE, (LPARAM)&range);
    lower = range.iLow;
    upper = range.iHigh;
}

LONG CTabCtrl::InsertItem(int index, LPCSTR text)
{
    return InsertItem(TCIF_TEXT, index, text, 0, 0);
}

LONG CTabCtrl::InsertItem(UINT mask, int index, LPCSTR text, int image, LPARAM param)
{
    TCITEM item{};
    item.mask = mask;
    item.pszText = const_cast<LPSTR>(text);
    item.iImage = image;
    item.lParam = param;
    return InsertItem(index, &item);
}

CSize CTabCtrl::SetItemSize(CSize size)
{
    LRESULT old = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
    return CSize(LOWORD(old), HIWORD(old));
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    HWND owner = parent ? parent->GetSafeHwnd() : nullptr;
    HWND h = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0, owner, nullptr,
                              nullptr, nullptr);
    return h && Attach(h);
}

// A tool is known by hwnd and uId together. With id 0 the window itself is the tool: uId is its
// handle and hwnd its parent, or the window when it has none. The parent is looked up on each
// call, so delete or update such a tool while the window still has the parent it had in AddTool.
void CToolTipCtrl::FillInfo(TOOLINFO& ti, CWnd* window, UINT_PTR id)
{
    memset(&ti, 0, sizeof ti);
    ti.cbSize = sizeof ti;
    HWND h = window ? window->GetSafeHwnd() : nullptr;
    if (id == 0) {
        ti.hwnd = ::GetParent(h) ? ::GetParent(h) : h;
        ti.uFlags = TTF_IDISHWND;
        ti.uId = (UINT_PTR)h;
    } else {
        ti.hwnd = h;
        ti.uId = id;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, LPCRECT rect, UINT_PTR id)
{
    if (!window)
        return FALSE;
    TOOLINFO ti;
    FillInfo(ti, window, id);
    if (rect)
        ti.rect = *rect;
    // Only a whole-window tool has the tooltip watch its window's messages; a tool with an id or a
    // rectangle depends on RelayEvent.
    if (id == 0 && !rect)
        ti.uFlags |= TTF_SUBCLASS;
    ti.lpszText = const_cast<LPSTR>(text);
    return (BOOL)SendMessage(TTM_ADDTOOL, 0, (LPARAM)&ti);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, UINT textId, LPCRECT rect, UINT_PTR id)
{
    return AddTool(window, MAKEINTRESOURCE(textId), rect, id);
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id)
{
    TOOLINFO ti;
    FillInfo(ti, window, id);
    SendMessage(TTM_DELTOOL, 0, (LPARAM)&ti);
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR id)
{
    TOOLINFO ti;
    FillInfo(ti, window, id);
    ti.lpszText = const_cast<LPSTR>(text);
    SendMessage(TTM_UPDATETIPTEXT, 0, (LPARAM)&ti);
}

void CToolTipCtrl::SetToolRect(CWnd* window, UINT_PTR id, LPCRECT rect)
{
    TOOLINFO ti;
    FillInfo(ti, window, id);
    if (rect)
        ti.rect = *rect;
    SendMessage(TTM_NEWTOOLRECT, 0, (LPARAM)&ti);
}
