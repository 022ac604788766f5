// Window objects made from the program's resources: bitmaps, icons and
// cursors (LoadBitmap, LoadIcon, LoadCursor), GetObject on a bitmap, and the
// dialog template look-up over RT_DIALOG that CreateDialogParam,
// DialogBoxParam and CDialog(id) use. Missing ids fail as Windows fails:
// a null handle with ERROR_RESOURCE_NAME_NOT_FOUND (or ..._TYPE_NOT_FOUND
// when no resource of the type exists).
#pragma once

#include "platform/win32/Resources.h"
#include "platform/winui/Gdi.h"

#include <cstddef>

// Standard icons (LoadIcon with a null instance, or an id the resources do not hold).
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_SHIELD MAKEINTRESOURCE(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
// Standard cursors besides those of WinUser.h.
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

// A bitmap of the RT_BITMAP resource name (a DIB: BITMAPINFOHEADER or
// BITMAPCOREHEADER, colours, bits). Null with ERROR_INVALID_DATA when the
// resource is not a bitmap this layer reads. GetObject reports the DIB's
// bit count. Free it with DeleteObject.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
// The best image of an RT_GROUP_ICON / RT_GROUP_CURSOR: the standard size
// (32 x 32) when there is one, else the largest; then the most colours.
// A null instance or an id the resources lack but the system has (IDI_*,
// IDC_*) answers the shared standard object. Resource icons and cursors are
// shared too (one object per id, as LoadIcon gives them); DestroyIcon and
// DestroyCursor on them do nothing.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
// Declared in WinUser.h: HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);

namespace winui {

// The dialog template look-up over the resources (RT_DIALOG through
// FindResource, LoadResource, LockResource, SizeofResource); it is the
// layer's default look-up (SetDialogTemplateLookup replaces it).
bool FindDialogResource(HINSTANCE instance, LPCSTR name, const void** data, size_t* size);

// What a loaded icon or cursor holds (false for anything else).
struct IconInfo {
    bool cursor = false;
    bool standard = false;  // a shared standard object
    WORD standardId = 0;    // its IDI_/IDC_ number
    int width = 0;
    int height = 0;
    WORD bitCount = 0;
    POINT hotspot{0, 0};
    const BYTE* image = nullptr; // the RT_ICON / RT_CURSOR image (after the hotspot), null for a standard object
    DWORD imageSize = 0;
};
bool GetIconDetails(HICON icon, IconInfo& out);

// The icon or cursor of an RT_GROUP_ICON / RT_GROUP_CURSOR name whose image
// is closest to width x height (0: the standard 32 x 32), a new object
// (not shared); null with the last error as LoadIcon sets it.
HICON LoadGroupIconSized(LPCSTR name, bool cursor, int width, int height);

} // namespace winui
