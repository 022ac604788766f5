// Windows version, computer and user names, environment, temporary folder,
// memory status and processor information.
#pragma once

#include "platform/win32/Win32Types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256


struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFO* LPOSVERSIONINFO;
typedef OSVERSIONINFO OSVERSIONINFOA;
static_assert(sizeof(OSVERSIONINFO) == 148, "OSVERSIONINFO is 148 bytes");

struct OSVERSIONINFOEX {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
typedef OSVERSIONINFOEX* LPOSVERSIONINFOEX;
static_assert(sizeof(OSVERSIONINFOEX) == 156, "OSVERSIONINFOEX is 156 bytes");

// The NT family, 5.1 build 2600, no service pack (a test may choose another
// answer). dwOSVersionInfoSize must be 148 or 156 (the EX form), else FALSE
// with ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionEx(LPOSVERSIONINFO info);
BOOL GetVersionExA(LPOSVERSIONINFO info);
// Low byte major, next byte minor, high word the build; bit 31 set for the 95/98 family.
DWORD GetVersion();

// The system's folders, on the system drive C: "C:\WINDOWS" and
// "C:\WINDOWS\system32". The length without the 0; when size is too small,
// the size needed with the 0 and nothing written.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);

// Test hooks: answer Windows 98 (platform 1, 4.10 build 1998) or any version;
// ResetVersionForTest restores the NT answer.
void SetWindows98VersionForTest();
void SetVersionForTest(DWORD platformId, DWORD major, DWORD minor, DWORD build, const char* csdVersion = "");
void ResetVersionForTest();

// The host name up to its first dot, cut to 15 characters, in upper case.
// size: the buffer with room for the 0; on success the length without it; a
// buffer too small fails with ERROR_BUFFER_OVERFLOW and the size needed (with the 0).
BOOL GetComputerName(LPSTR buffer, LPDWORD size);
// The account name; on success size is the length with the 0; too small fails
// with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetUserName(LPSTR buffer, LPDWORD size);

// The host environment, converted between UTF-8 and code page 932. The name
// is looked up as given, then without case (Windows' names have no case).
// Nothing Windows-like is made up: an unset variable (TEMP, USERPROFILE, ...)
// answers 0 with ERROR_ENVVAR_NOT_FOUND. Returns the length without the 0, or
// the size needed with it when the buffer is too small.
DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size);
// value NULL removes the variable.
BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value);

// The host's temporary folder ($TMPDIR, else /tmp) with a trailing '/'.
// Returns the length without the 0, or the size needed with it.
DWORD GetTempPath(DWORD size, LPSTR buffer);

#define GetComputerNameA GetComputerName
#define GetUserNameA GetUserName
#define GetEnvironmentVariableA GetEnvironmentVariable
#define SetEnvironmentVariableA SetEnvironmentVariable
#define GetTempPathA GetTempPath

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
typedef MEMORYSTATUS* LPMEMORYSTATUS;

struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
};
typedef MEMORYSTATUSEX* LPMEMORYSTATUSEX;

// Physical memory from /proc/meminfo (MemAvailable) or sysinfo; the page file
// is memory plus swap; virtual is the process's address space.
void GlobalMemoryStatus(LPMEMORYSTATUS status);
// FALSE with ERROR_INVALID_PARAMETER unless dwLength is sizeof(MEMORYSTATUSEX).
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
// Test hook: a fixed answer for both calls (dwLength ignored); NULL returns to the host's.
void SetMemoryStatusForTest(const MEMORYSTATUSEX* status);

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

// Online processors, page size, 64 KiB allocation granularity.
void GetSystemInfo(LPSYSTEM_INFO info);

// Whether the process runs with administrator rights (root).
bool IsProcessElevated();
