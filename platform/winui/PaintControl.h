// WM_PAINT of the layer's self-painted controls.
#pragma once

#include "platform/winui/WinUser.h"

namespace winui {

// Paints between BeginPaint and EndPaint; paint(HDC) runs when a DC was had.
template <typename Paint>
LRESULT PaintInPaintStruct(HWND hwnd, Paint paint)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc)
        paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

// As PaintInPaintStruct, but into the DC a subclass passes in wParam when it gives one.
template <typename Paint>
LRESULT PaintIntoGivenDc(HWND hwnd, WPARAM wParam, Paint paint)
{
    if (wParam) {
        paint((HDC)wParam);
        return 0;
    }
    return PaintInPaintStruct(hwnd, paint);
}

} // namespace winui
