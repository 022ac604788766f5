// The light grey of the program's small dialogs and one brush of it for
// their WM_CTLCOLOR answers.
#pragma once

#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/Win32Types.h"

constexpr COLORREF kDialogGrey = 0xE6E6E6;

// One brush for the program's life.
CBrush& DialogGreyBrush();

// A grey dialog's WM_CTLCOLOR answer: black on white for the control white
// (when it is the one asking), grey for the dialog and its statics; nullptr
// where the default answer stands.
HBRUSH GreyDialogCtlColor(CDC* dc, HWND control, HWND white, UINT kind);
