// Standard window scroll bars: a window with WS_HSCROLL or WS_VSCROLL has
// bars 16 pixels wide along its right and bottom edges, outside its client
// rectangle (the layer's only non-client part). Showing or hiding a bar
// resizes the client area and sends WM_SIZE. Clicks and drags on a bar send
// WM_HSCROLL / WM_VSCROLL (the SB_ code in the low word, the thumb position
// in the high word, lParam 0).
#pragma once

#include "platform/winui/CommCtrl.h"
#include "platform/winui/WinUser.h"

#define SB_BOTH 3

#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10

#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// Width of a bar and of its thumb.
constexpr int kScrollBarSize = 16;

// bar: SB_HORZ or SB_VERT (SB_BOTH for ShowScrollBar). A bar's range is 0 to
// 100 until set; the position stays within min..max - page + 1.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// Moves the client area's pixels and, with a null rect, the child windows by
// (dx, dy); the client area is invalidated.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip);
