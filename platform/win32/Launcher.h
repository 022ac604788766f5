// Starting a file that lies beside the program (the shell's execute), and the
// program's own module file name. Never through a shell: an executable file
// is started itself, a document with xdg-open; nothing outside the program's
// folder is started.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_DDEWAIT 0x00000100
#define SEE_MASK_NOASYNC 0x00000100
#define SEE_MASK_FLAG_NO_UI 0x00000400

// ShellExecute results at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31



struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;  // > 32 on success, else an SE_ERR_ code
    void* lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;  // always null: no process handle is given out
};
typedef SHELLEXECUTEINFOA SHELLEXECUTEINFO;
typedef SHELLEXECUTEINFOA* LPSHELLEXECUTEINFO;

// The executable's Windows path on the drive table: the drive whose folder
// holds the program's folder, or a letter given to that folder
// (EnsureFolderDrive); module must be null. A name that does not fit is cut
// to size - 1 characters and the result is size with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, char* fileName, DWORD size);

// Verb null, "" or "open"; lpFile a full path of a regular file in the
// program's folder (compared on the host, through the drive table), or an
// http, https or mailto address (printable ASCII, no spaces, at most 2048
// bytes), handed to xdg-open alone with no parameters.
// Parameters are split as a Windows command line and given to an executable
// file; a document is handed to xdg-open alone.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);
HINSTANCE ShellExecute(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCmd);

// A saved document anywhere on the drive table, handed to xdg-open alone:
// only a regular file (no link) that nobody may execute. The result is as
// ShellExecute's (> 32 started).
HINSTANCE ShellOpenDocument(HWND hwnd, LPCSTR windowsPath, int showCmd);

// Windows command-line splitting (quotes, backslashes before quotes); the
// arguments stay in code page 932.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// A start the launcher would have made.
struct LaunchRecord {
    std::string verb;
    std::string file;        // as given
    std::string parameters;  // as given
    std::string directory;
    int show = 0;
    ULONG mask = 0;
    std::vector<std::string> argv;  // UTF-8, argv[0] the program started
};

// Test hooks: with a recorder every start that passes the checks is appended
// to it instead of being made (null: start for real). A module file name
// replaces the executable's (null: the real one again).
void SetLauncherRecorderForTest(std::vector<LaunchRecord>* records);
void SetModuleFileNameForTest(const char* windowsPath);
