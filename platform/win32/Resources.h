// The program's resources by type and name (FindResource, LoadResource,
// LockResource, SizeofResource) over tables that the resource compiler
// generates and the resource library registers at start-up.
//
// Names and types are either small integers (MAKEINTRESOURCE) or strings;
// string names and types compare without ASCII case, as Windows does. There
// is one module: the module handle is not looked at.
//
// Binary layouts of the compiled resources (all little-endian, the layouts
// Windows uses):
//
// RT_DIALOG, DLGTEMPLATEEX, then the items, each starting on a DWORD
// boundary counted from the start of the template:
//   WORD dlgVer = 1, WORD signature = 0xFFFF, DWORD helpID, DWORD exStyle,
//   DWORD style, WORD cDlgItems, SHORT x, y, cx, cy (dialog units),
//   sz_Or_Ord menu, sz_Or_Ord windowClass, WCHAR title[] (0-terminated),
//   and when style has DS_SETFONT (or DS_SHELLFONT): WORD pointsize,
//   WORD weight, BYTE italic, BYTE charset, WCHAR typeface[].
// DLGITEMTEMPLATEEX:
//   DWORD helpID, DWORD exStyle, DWORD style, SHORT x, y, cx, cy,
//   DWORD id, sz_Or_Ord windowClass, sz_Or_Ord title, WORD extraCount,
//   BYTE extra[extraCount].
// sz_Or_Ord: WORD 0x0000 = none; WORD 0xFFFF then WORD ordinal; otherwise a
// 0-terminated UTF-16 string. Class ordinals: 0x80 Button, 0x81 Edit,
// 0x82 Static, 0x83 ListBox, 0x84 ScrollBar, 0x85 ComboBox.
//
// RT_MENU (MENU): WORD versionNumber = 0, WORD offset = 0, then items:
//   popup: WORD flags (MF_POPUP | MF_END on the last of its level ...),
//          WCHAR text[], then its items;
//   item:  WORD flags, WORD id, WCHAR text[] (a separator is 0, 0, "").
// RT_MENU (MENUEX): WORD wVersion = 1, WORD wOffset = 4, DWORD dwHelpId,
//   then items, each on a DWORD boundary: DWORD type, DWORD state, DWORD id,
//   WORD resInfo (0x80 last, 0x01 popup), WCHAR text[], and for a popup,
//   on a DWORD boundary, DWORD dwHelpId followed by its items.
//
// RT_STRING: block n (n = id / 16 + 1) holds strings 16 * (n - 1) ... +15,
//   each as WORD length then that many UTF-16 units (no 0). LoadString
//   answers the code page 932 texts of StringTable.h.
// RT_BITMAP: the .bmp file without its 14-byte BITMAPFILEHEADER.
// RT_GROUP_ICON / RT_GROUP_CURSOR: WORD 0, WORD type (1 icon, 2 cursor),
//   WORD count, then 14-byte entries: icon BYTE width, height, colorCount,
//   reserved, WORD planes, bitCount, DWORD bytesInRes, WORD id of the
//   RT_ICON; cursor WORD width, height (twice the image height), planes,
//   bitCount, DWORD bytesInRes, WORD id of the RT_CURSOR.
// RT_ICON: one image of the .ico file. RT_CURSOR: WORD hotspot x, y, then
//   one image of the .cur file.
// Custom types ("WAVE", "RTF"), RT_RCDATA, RT_HTML: the file's bytes.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_HTML MAKEINTRESOURCE(23)

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#endif
#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815
#endif

#define LANG_NEUTRAL 0x00
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(l) ((WORD)(l) & 0x3ff)

// Predefined dialog control class ordinals (sz_Or_Ord 0xFFFF, n).
#define DLG_CLASS_BUTTON 0x0080
#define DLG_CLASS_EDIT 0x0081
#define DLG_CLASS_STATIC 0x0082
#define DLG_CLASS_LISTBOX 0x0083
#define DLG_CLASS_SCROLLBAR 0x0084
#define DLG_CLASS_COMBOBOX 0x0085

struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;

// One compiled resource. type and name are MAKEINTRESOURCE values or
// 0-terminated upper-case ASCII names.
struct ResourceEntry {
    LPCSTR type;
    LPCSTR name;
    WORD language;
    const BYTE* data;
    DWORD size;
};

// Adds a table (kept by pointer; it must outlive its registration). Later
// registrations win over earlier ones for the same type and name.
void RegisterResourceTable(const ResourceEntry* entries, size_t count);
void UnregisterResourceTable(const ResourceEntry* entries);

// nullptr with ERROR_RESOURCE_TYPE_NOT_FOUND when no resource has the type,
// ERROR_RESOURCE_NAME_NOT_FOUND when the type has no such name.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// language 0 (neutral) takes any language; another one must match
// (ERROR_RESOURCE_LANG_NOT_FOUND otherwise).
HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);

// The data of a found resource (nullptr for a null handle); the data is
// read-only and lives as long as its table.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources need no freeing; answers FALSE as Windows does.
BOOL FreeResource(HGLOBAL data);

// Convenience: the bytes and size of a resource, or nullptr (last error set
// as FindResource sets it).
const BYTE* FindResourceData(LPCSTR type, LPCSTR name, DWORD* size);

// Every registered entry of a type, for enumeration in tests: calls visit
// for each (type compared as FindResource does). Answers the count.
size_t ForEachResource(LPCSTR type, void (*visit)(const ResourceEntry& entry, void* context), void* context);
