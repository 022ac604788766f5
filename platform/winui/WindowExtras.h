// Window messages and queries of the main window that the layer answers
// simply: the window icon, WM_COPYDATA and GetWindowInfo's structure.
#pragma once

#include "platform/winui/WinUser.h"

#define WM_ICONERASEBKGND 0x0027
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1

#define WM_COPYDATA 0x004A
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    void* lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

// What GetWindowInfo of "user32.dll" fills in (the layer registers no such
// module; callers look it up by name and fall back when it is missing).
struct WINDOWINFO {
    DWORD cbSize;
    RECT rcWindow;
    RECT rcClient;
    DWORD dwStyle;
    DWORD dwExStyle;
    DWORD dwWindowStatus;
    UINT cxWindowBorders;
    UINT cyWindowBorders;
    ATOM atomWindowType;
    WORD wCreatorVersion;
};
typedef WINDOWINFO* PWINDOWINFO;
typedef BOOL(WINAPI* GetWindowInfoProc)(HWND hwnd, PWINDOWINFO info);

// The layer's GetWindowInfo, registered as "user32.dll" when the layer
// starts. Windows have no non-client area here: the client rectangle is the
// window rectangle and both border widths are 0.
BOOL WINAPI GetWindowInfo(HWND hwnd, PWINDOWINFO info);

#define SM_CXICON 11
#define SM_CYICON 12

namespace winui {

// Shows the icon as the top-level window's icon (title bar, task bar); a
// null icon removes it. False for a window that is gone.
bool SetTopLevelIcon(HWND hwnd, HICON icon);
// The width and height of an icon (32 x 32 when it cannot be read).
SIZE IconSize(HICON icon);

} // namespace winui
