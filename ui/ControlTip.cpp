/*
 * Runs a tooltip by hand: EnableControlTip creates it and gives it its text, and the control's
 * mouse handlers pass their messages on through the relay functions. Relaying before the tip has a
 * window does nothing.
 */
#include "ui/ControlTip.h"

#include "platform/afx/ui/WinApp.h"

void EnableControlTip(CToolTipCtrl& tip, CWnd& control, int enable, const CString& text, bool retext)
{
    if (enable != 1) {
        if (tip.GetSafeHwnd())
            tip.Activate(FALSE);
        return;
    }
    if (!control.m_hWnd)
        return; // made when the window is created
    // Creation and AddTool happen once; later calls keep the old text unless retext is set.
    if (!tip.GetSafeHwnd()) {
        if (!tip.Create(&control, TTS_ALWAYSTIP))
            return;
        tip.AddTool(&control, text);
    } else if (retext) {
        tip.UpdateTipText(text, &control);
    }
    tip.Activate(TRUE);
    tip.SetDelayTime(250);
}

void RelayToControlTip(CToolTipCtrl& tip, HWND control, UINT message, WPARAM wParam, CPoint point)
{
    if (!tip.GetSafeHwnd())
        return;
    MSG msg{};
    msg.hwnd = control;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = MAKELPARAM(point.x, point.y);
    tip.RelayEvent(&msg);
}

BOOL IsControlOwnerActive(HWND control)
{
    HWND frame = ::GetAncestor(control, GA_ROOT);
    if (!frame)
        return FALSE;
    CWnd* main = AfxGetMainWnd();
    // The main window counts even when another window is active.
    return frame == ::GetActiveWindow() || (main && frame == main->m_hWnd);
}

void RelayMoveToControlTip(CToolTipCtrl& tip, HWND control, int& shown, UINT flags, CPoint point)
{
    if (!IsControlOwnerActive(control))
        return;
    // The caller owns shown; nothing here sets it back to 0, so another activation needs the
    // caller to clear it.
    if (!shown) {
        if (tip.GetSafeHwnd())
            tip.Activate(TRUE);
        shown = 1;
    }
    RelayToControlTip(tip, control, WM_MOUSEMOVE, flags, point);
}

BOOL IsInClientArea(const CWnd& control, CPoint point)
{
    RECT client{};
    control.GetClientRect(&client);
    // The right and bottom edges are outside: in a client area 16 wide, x = 15 is in and x = 16 is
    // not.
    return ::PtInRect(&client, point);
}
