// Property sheets: pages (child dialogs from templates) over a tab control,
// with OK, Cancel and Apply, run modally.
#pragma once

#include "platform/winui/WinUser.h"

struct PropSheetPageImpl;
typedef PropSheetPageImpl* HPROPSHEETPAGE;

#define PSP_DEFAULT 0x0000u
#define PSP_DLGINDIRECT 0x0001u
#define PSP_USETITLE 0x0008u

#define PSH_DEFAULT 0x0000u
#define PSH_PROPTITLE 0x0001u
#define PSH_USEHICON 0x0002u
#define PSH_PROPSHEETPAGE 0x0008u
#define PSH_NOAPPLYNOW 0x0080u

#define PSN_FIRST (0u - 200u)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_INDEXTOHWND (WM_USER + 130)
#define PSM_HWNDTOINDEX (WM_USER + 129)

// The sheet's own controls.
#define ID_APPLY_NOW 0x3021
#define IDC_PROPSHEET_TAB 0x3020

struct PROPSHEETPAGE {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCSTR pszTemplate;       // a resource name or MAKEINTRESOURCE id
    const void* pResource;    // with PSP_DLGINDIRECT: the template bytes
    size_t resourceSize;      // their length
    LPCSTR pszTitle;          // with PSP_USETITLE
    DLGPROC pfnDlgProc;
    LPARAM lParam;
};
typedef PROPSHEETPAGE* LPPROPSHEETPAGE;
typedef const PROPSHEETPAGE* LPCPROPSHEETPAGE;

struct PROPSHEETHEADER {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    LPCSTR pszCaption;
    UINT nPages;
    UINT nStartPage;
    LPCPROPSHEETPAGE ppsp;   // with PSH_PROPSHEETPAGE
    HPROPSHEETPAGE* phpage;  // otherwise
};
typedef const PROPSHEETHEADER* LPCPROPSHEETHEADER;

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};

// A page handle owned by the caller until given to a sheet (which destroys it).
HPROPSHEETPAGE CreatePropertySheetPage(LPCPROPSHEETPAGE page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Runs the sheet modally: the result is 1 after OK (or Apply then close), 0 after Cancel, -1 on failure.
INT_PTR PropertySheet(LPCPROPSHEETHEADER header);
