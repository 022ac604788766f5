// An edit control whose window draws itself wholly: the layer's text widget
// gives way to a surface painted through the window's WM_PAINT.
#pragma once

#include "platform/winui/WinUser.h"

// FALSE for a window that is not an edit control.
BOOL MakeSelfPaintedEdit(HWND hwnd);
