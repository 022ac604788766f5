// The folder browser behind SHBrowseForFolder: a dialog window of the layer
// (subclassable, with its own OK and Cancel buttons) showing the drives of
// the drive table and their folders. Item lists are the layer's own opaque
// objects: free them with ILFree or CoTaskMemFree.
#pragma once

#include "platform/win32/GlobalMemory.h"
#include "platform/winui/WinUser.h"

#include <string>

#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_DONTGOBELOWDOMAIN 0x0002
#define BIF_STATUSTEXT 0x0004
#define BIF_RETURNFSANCESTORS 0x0008
#define BIF_EDITBOX 0x0010
#define BIF_VALIDATE 0x0020
#define BIF_NEWDIALOGSTYLE 0x0040
#define BIF_BROWSEFORCOMPUTER 0x1000
#define BIF_BROWSEFORPRINTER 0x2000
#define BIF_BROWSEINCLUDEFILES 0x4000

// Sent to the callback.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILED 3
// Sent to the dialog.
#define BFFM_SETSTATUSTEXT (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTION (WM_USER + 102)
#define BFFM_SETSTATUSTEXTA BFFM_SETSTATUSTEXT
#define BFFM_SETSELECTIONA BFFM_SETSELECTION

// Control ids inside the dialog.
#define IDC_BROWSE_TITLE 0x3742
#define IDC_BROWSE_STATUS 0x3743
#define IDC_BROWSE_TREE 0x3741

struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;  // null: the computer
    LPSTR pszDisplayName;    // MAX_PATH bytes: the chosen item's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
typedef BROWSEINFOA BROWSEINFO;
typedef BROWSEINFOA* LPBROWSEINFO;

// Runs the dialog; the chosen item (free it), or null when cancelled.
// BFFM_SETSELECTION takes a Windows path (wParam TRUE) or an item list
// (FALSE); BFFM_ENABLEOK enables OK for lParam non-zero. OK is disabled
// on an item without a file-system path (the computer). A programmatic
// IDOK (WM_COMMAND) closes the dialog with the selection. The dialog comes
// back where it last was.
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info);
// The Windows path of the item; FALSE (path "") when it has none.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path);
void ILFree(LPITEMIDLIST pidl);
LPITEMIDLIST ILCreateFromPath(LPCSTR windowsPath);

struct IMalloc {
    virtual void* Alloc(SIZE_T bytes) = 0;
    virtual void Free(void* memory) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
protected:
    ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;
// The task allocator (Free takes item lists too).
HRESULT SHGetMalloc(LPMALLOC* malloc);

// What a scripted answer sees: the dialog is shown and initialised (the
// program's callback has run); the script selects and ends it through the
// dialog's messages. When the script returns with the dialog still open
// it is cancelled.
struct FolderBrowserRequest {
    HWND dialog = nullptr;
    std::string title;   // lpszTitle, code page 932
    int call = 0;        // 1 for the first browser of the process, then 2, ...
    UINT flags = 0;
};

class IFolderBrowserScript {
public:
    virtual ~IFolderBrowserScript() = default;
    virtual void Run(const FolderBrowserRequest& request) = 0;
};

void SetFolderBrowserScriptForTest(IFolderBrowserScript* script);
// The path selected in a running browser ("" for none or no path).
std::string FolderBrowserSelection(HWND dialog);
// Forgets the remembered position (tests).
void ResetFolderBrowserPositionForTest();
