// The open and save file dialogs: a non-native QFileDialog over the drive
// table (the program sees Windows paths only), with a scripted answer in
// tests instead of the user.
#pragma once

#include "platform/winui/WinUser.h"

#include <string>
#include <utility>
#include <vector>

class QWidget;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000

#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;       // "Name\0*.a;*.b\0...\0\0"
    LPSTR lpstrCustomFilter;  // not used
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;       // 1-based; the filter chosen on return
    LPSTR lpstrFile;          // in: initial name (may hold a folder); out: the full path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;     // out: the file name alone (may be null)
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;   // none: the folder of lpstrFile, else of the last file chosen
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;         // out: where the file name starts in lpstrFile
    WORD nFileExtension;      // out: where the extension starts (the end when none)
    LPCSTR lpstrDefExt;       // without the dot
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;   // the child template's procedure
    LPCSTR lpTemplateName;    // the child template
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
typedef OPENFILENAMEA OPENFILENAME;
typedef OPENFILENAMEA* LPOPENFILENAME;

// Notifications to the child template's dialog (WM_NOTIFY with an OFNOTIFY).
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)
// Asked of the child's parent: the selected file's Windows path (wParam
// the buffer size, lParam the buffer); the length with its NUL, or -1.
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)

struct OFNOTIFYA {
    NMHDR hdr;
    OPENFILENAMEA* lpOFN;
    LPSTR pszFile;
};
typedef OFNOTIFYA OFNOTIFY;

// With OFN_ENABLETEMPLATE the template lpTemplateName (of hInstance, through
// the registered template lookup) is made a child dialog under the file
// list; its procedure is lpfnHook (OFN_ENABLEHOOK) and gets WM_INITDIALOG
// with the OPENFILENAME, then CDN_INITDONE, CDN_SELCHANGE and CDN_FILEOK
// (a non-zero DWLP_MSGRESULT refuses the file). It is destroyed when the
// dialog ends. A template that is not found is left out.
// TRUE with the chosen Windows path; FALSE when cancelled (CommDlgExtendedError
// 0) or failed (CommDlgExtendedError tells why; FNERR_BUFFERTOOSMALL puts the
// size needed in the first two bytes of lpstrFile).
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
DWORD CommDlgExtendedError();

// The filter pairs of an lpstrFilter (at most 64 pairs).
std::vector<std::pair<std::string, std::string>> ParseFileDialogFilter(LPCSTR filter);
// True when the file name matches one of the ';'-separated patterns
// ("*.DAT;*.D?T"), letters in any case.
bool FileNameMatchesFilter(const std::string& patterns, const std::string& fileName);

// What a scripted answer sees of a dialog being shown.
struct FileDialogRequest {
    bool save = false;
    std::string caption;          // code page 932
    int call = 0;                 // 1 for the first dialog of the process, then 2, ...
    int round = 0;                // 0; 1, 2 ... when the dialog is asked again after a refused answer
    std::vector<std::pair<std::string, std::string>> filters;
    int filterIndex = 1;
    std::string initialFolder;    // Windows path, may be empty
    std::string fileName;         // the initial name given
    DWORD flags = 0;
    QWidget* dialog = nullptr;    // the QFileDialog, set up and shown
    HWND child = nullptr;         // the child template's dialog, if any
};

class IFileDialogScript {
public:
    virtual ~IFileDialogScript() = default;
    // False to cancel; else the Windows path chosen (relative names are taken
    // in the dialog's folder) and optionally another filter index.
    virtual bool Answer(const FileDialogRequest& request, std::string& windowsPath, int& filterIndex) = 0;
};

// Test hook: every file dialog asks the script instead of running (null: run).
void SetFileDialogScriptForTest(IFileDialogScript* script);
