// The icon helpers of the program's top-level dialogs: setting the window's
// icons, the minimised test and painting the icon of a minimised window.
#pragma once

#include "platform/afx/ui/Wnd.h"

// The icon as the window's big and small icon.
void SetDialogIcons(CWnd* window, HICON icon);
BOOL IsDialogMinimised(const CWnd* window);
// Paints the icon centred in the client area after the window erased the
// icon background; for a minimised window's WM_PAINT.
void PaintMinimisedIcon(CWnd* window, HICON icon);
// Where the icon lands: ((client - icon + 1) / 2) on each axis.
POINT CentredIconPosition(const RECT& client, HICON icon);
