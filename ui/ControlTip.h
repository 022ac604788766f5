// The tooltip of one small control (a link, a bitmap button): made when the
// control has a window, always shown, after 250 ms; mouse moves reach it
// only while the control's window or the main window is active.
#pragma once

#include "platform/afx/ui/Controls.h"

// 1 makes (once) and activates the tip with the text; anything else
// deactivates it. A tip already made takes the text again when retext is set.
void EnableControlTip(CToolTipCtrl& tip, CWnd& control, int enable, const CString& text, bool retext);
void RelayToControlTip(CToolTipCtrl& tip, HWND control, UINT message, WPARAM wParam, CPoint point);
// The control's top window is the active one or the main window.
BOOL IsControlOwnerActive(HWND control);
// A move over the control: the tip activated on the first move while the
// owner is active (shown set), and the move relayed to it.
void RelayMoveToControlTip(CToolTipCtrl& tip, HWND control, int& shown, UINT flags, CPoint point);
// The point lies in the control's client area.
BOOL IsInClientArea(const CWnd& control, CPoint point);
