// Menus (pop-up menus shown by TrackPopupMenu), their flags, and the
// status bar and toolbar controls' messages, styles and structures.
#pragma once

#include "platform/winui/ImageList.h"
#include "platform/winui/WinUser.h"

// Menu item flags.
#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u
#define MF_END 0x00000080u // last item of a level in a MENU resource

// MENUEX resource item types and states.
#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_DEFAULT MF_DEFAULT

// TrackPopupMenu flags.
#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_HORIZONTAL 0x0000u
#define TPM_VERTICAL 0x0040u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
#define TPM_RECURSE 0x0001u
#define TPM_NOANIMATION 0x4000u

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// A menu from an RT_MENU resource (MENU or MENUEX layout); null with
// ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_INVALID_DATA for a bad template.
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuIndirect(const void* menuTemplate);
// The same over a template of known size (every offset checked).
HMENU LoadMenuFromTemplate(const void* menuTemplate, size_t size);

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text);
// DeleteMenu destroys a sub-menu of the item; RemoveMenu keeps it.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The command id; 0xFFFFFFFF for a sub-menu or a bad position.
UINT GetMenuItemID(HMENU menu, int position);
// The item's flags (MF_GRAYED, MF_CHECKED, MF_POPUP with the item count in
// the high byte, MF_SEPARATOR ...), 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
int GetMenuString(HMENU menu, UINT id, LPSTR text, int maxCount, UINT flags);
// Previous MF_ENABLED/MF_GRAYED/MF_DISABLED state, 0xFFFFFFFF for no item.
// By command, items of sub-menus count.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable);
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);

// Shows the pop-up menu at (x, y) screen coordinates, modal. The owner
// gets WM_INITMENUPOPUP before the menu and each sub-menu shows (not with
// TPM_NONOTIFY) and a posted WM_COMMAND for the chosen item; with
// TPM_RETURNCMD the id is returned instead (0 when nothing was chosen).
// Greyed and disabled items cannot be chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* params);

// The menu bar of a top-level window, along the top of its client area (the
// window keeps the menu; null removes the bar). Choosing an item posts
// WM_COMMAND to the window after WM_INITMENUPOPUP of the pop-ups on the way.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Builds the bar anew from its menu's top-level items.
BOOL DrawMenuBar(HWND hwnd);

// --- Status bar ("msctls_statusbar32") --------------------------------------

#define STATUSCLASSNAME "msctls_statusbar32"
#ifndef CCS_TOP
#define CCS_TOP 0x00000001u
#define CCS_NOMOVEY 0x00000002u
#define CCS_BOTTOM 0x00000003u
#define CCS_NORESIZE 0x00000004u
#define CCS_NOPARENTALIGN 0x00000008u
#define CCS_ADJUSTABLE 0x00000020u
#define CCS_NODIVIDER 0x00000040u
#endif
#define SBARS_SIZEGRIP 0x0100u
#define SBARS_TOOLTIPS 0x0800u
#define SB_SETTEXT (WM_USER + 1)
#define SB_GETTEXT (WM_USER + 2)
#define SB_GETTEXTLENGTH (WM_USER + 3)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETTEXTA SB_SETTEXT
#define SB_GETTEXTA SB_GETTEXT
#define SB_GETTEXTLENGTHA SB_GETTEXTLENGTH
#define SB_SIMPLEID 0x00FF
#define SBT_OWNERDRAW 0x1000u
#define SBT_NOBORDERS 0x0100u
#define SBT_POPOUT 0x0200u
#define SBT_RTLREADING 0x0400u
// At most this many parts.
#define SB_MAX_PARTS 256

// --- Toolbar ("ToolbarWindow32") --------------------------------------------

#define TOOLBARCLASSNAME "ToolbarWindow32"
#define TBSTATE_CHECKED 0x01u
#define TBSTATE_PRESSED 0x02u
#define TBSTATE_ENABLED 0x04u
#define TBSTATE_HIDDEN 0x08u
#define TBSTATE_INDETERMINATE 0x10u
#define TBSTATE_WRAP 0x20u
#define TBSTYLE_BUTTON 0x0000u
#define TBSTYLE_SEP 0x0001u
#define TBSTYLE_CHECK 0x0002u
#define TBSTYLE_GROUP 0x0004u
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008u
#define TBSTYLE_AUTOSIZE 0x0010u
#define TBSTYLE_NOPREFIX 0x0020u
#define TBSTYLE_TOOLTIPS 0x0100u
#define TBSTYLE_WRAPABLE 0x0200u
#define TBSTYLE_ALTDRAG 0x0400u
#define TBSTYLE_FLAT 0x0800u
#define TBSTYLE_LIST 0x1000u
#define TBSTYLE_TRANSPARENT 0x8000u
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBUTTONS (WM_USER + 20)
#define TB_INSERTBUTTON (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_SETHOTIMAGELIST (WM_USER + 52)
#define TB_GETHOTIMAGELIST (WM_USER + 53)
#define TB_SETDISABLEDIMAGELIST (WM_USER + 54)
#define TB_GETDISABLEDIMAGELIST (WM_USER + 55)
#define TB_GETBUTTONINFO (WM_USER + 65)
#define TB_SETBUTTONINFO (WM_USER + 66)
#define TB_GETHOTITEM (WM_USER + 71)
#define TB_SETHOTITEM (WM_USER + 72)
#define TB_ADDBUTTONSA TB_ADDBUTTONS
#define TB_INSERTBUTTONA TB_INSERTBUTTON
// At most this many buttons.
#define TB_MAX_BUTTONS 1024

struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};
typedef TBBUTTON* LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;

#define TBIF_IMAGE 0x00000001u
#define TBIF_TEXT 0x00000002u
#define TBIF_STATE 0x00000004u
#define TBIF_STYLE 0x00000008u
#define TBIF_COMMAND 0x00000020u
#define TBIF_BYINDEX 0x80000000u
// The button is chosen by command id, or by index with TBIF_BYINDEX.
struct TBBUTTONINFO {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPSTR pszText;
    int cchText;
};
typedef TBBUTTONINFO* LPTBBUTTONINFO;

// Registers "msctls_statusbar32" and "ToolbarWindow32".
BOOL RegisterBarClasses();
