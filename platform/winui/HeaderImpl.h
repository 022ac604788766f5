// Private to the list view and header: the header's procedure and painting.
#pragma once

#include "platform/winui/WinUser.h"

namespace winui {

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The header's own painting into dc (what WM_PAINT with a DC in wParam does).
void PaintHeader(HWND hwnd, HDC dc);
// The height of a header showing text in font (null: the default GUI font).
int HeaderHeightFor(HFONT font);

} // namespace winui
